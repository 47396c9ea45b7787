#pragma once

#include <QString>

// The number a library file name stands for: the name without its extension read as a signed
// 64-bit decimal number (its leading digits; 0 when it starts with no digit; the largest 64-bit
// value when the digits run past it). Library documents are named "<id>.md".
namespace LibraryFileNumber {

qint64 fromFileName(const QString &fileName);

} // namespace LibraryFileNumber
