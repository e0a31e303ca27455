#pragma once

#include <QString>
#include <QtGlobal>

// The text of the box that reports a failure ending start-up.
namespace startupfailure {

// "Exceção <kind> no módulo <module> em <address>.", a line break, then the message with a
// full stop added when it is not empty and does not end with one.
QString text(const QString& kind, const QString& module, quintptr address, const QString& message);

// The address is written as eight or more upper-case hexadecimal digits.
QString addressText(quintptr address);

// The class name of the failure being handled; call it inside a catch block.
QString currentKind();

struct CodeOrigin {
    QString module;    // file name of the module, without its folder
    quintptr address;  // offset of the code within that module
};

// The module that holds a code address, and the address's offset within it.
CodeOrigin originOf(const void* code);

}  // namespace startupfailure
