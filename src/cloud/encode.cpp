// The exported encode. Built as an object library so the linker keeps it in
// the executable even though nothing in the program calls it.
#include "encode.h"

#include "qrlink.h"

#include <string>

extern "C" const char *encode(const char *data, const char *key)
{
    // Per thread, so a report prepared on another thread cannot overwrite the
    // text this caller is still copying.
    thread_local std::string result;
    try {
        result = tallyon::DesEncryptHex(std::string("str=") + (data ? data : ""), key ? key : "");
    } catch (...) {
        // No exception may cross the C boundary; "str=" + data cannot end in
        // a zero byte, so this only catches allocation failures.
        result.clear();
    }
    return result.c_str();
}
