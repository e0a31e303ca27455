#pragma once

// Which page a paging request leads to. Pages are numbered from 1.
namespace paging {

// A request below 1, above the page count, or for the page already shown and loaded is
// ignored.
bool accepted(int requested, int pageCount, int current, bool currentLoaded);

}  // namespace paging
