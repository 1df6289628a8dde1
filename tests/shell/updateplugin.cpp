// A stand-in update plugin for the tests: it checks that it was given the
// descriptor address, sets a version and gives a fixed answer.
#include <cstring>

#ifndef UPDATE_NO_ENTRY
extern "C" __attribute__((visibility("default"))) int tallyon_update_check(const char *descriptorUrl, double *currentVersion)
{
    const char *suffix = "/tallyon.xml";
    const std::size_t n = descriptorUrl ? std::strlen(descriptorUrl) : 0;
    if (n < std::strlen(suffix) || std::strcmp(descriptorUrl + n - std::strlen(suffix), suffix) != 0 || !currentVersion)
        return 0;
    *currentVersion = UPDATE_VERSION;
    return UPDATE_ANSWER;
}
#else
extern "C" __attribute__((visibility("default"))) int some_other_entry()
{
    return 1;
}
#endif
