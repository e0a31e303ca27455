#pragma once

#include <QString>
#include <optional>

// The CUPS scheduler that every print goes through, as a whole. A scheduler that cannot be
// reached lists no printer and takes no job: that is a failure to report, not a machine without
// printers.
namespace PrintingSystem {

// The text for the standard error box when the scheduler takes no connection; nothing when it
// does. A remote scheduler that does not answer is given a few seconds.
std::optional<QString> unreachable();

}  // namespace PrintingSystem
