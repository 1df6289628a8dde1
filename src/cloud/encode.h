// encode: the program's exported DES function, which the report driver looks
// up by name in the main program for its "DES" report function.
#pragma once

extern "C" {

/// DesEncryptHex("str=" + data, key) of two zero-terminated texts (a null
/// pointer counts as empty). Returns a zero-terminated text owned by encode
/// that stays valid until the next call on the same thread; "" on failure.
/// Exported from the tallyon executable with C linkage and the platform's
/// C calling convention.
__attribute__((visibility("default"))) const char *encode(const char *data, const char *key);

/// The type the report driver uses for the looked-up symbol.
typedef const char *(*EncodeProc)(const char *data, const char *key);
}
