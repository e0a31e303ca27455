#pragma once

#include <stdexcept>

#include "report/StoredDescription.h"

// A stored description that cannot be read or built, thrown while a window is constructed.
class DescriptionReadError : public std::runtime_error {
public:
    explicit DescriptionReadError(DescriptionError error)
        : std::runtime_error(error.toString().toStdString()), error_(std::move(error)) {}

    const DescriptionError& error() const { return error_; }

private:
    DescriptionError error_;
};
