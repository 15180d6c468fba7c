#pragma once
// What every test main does once its application object exists: refuse to run when the locale
// the environment names is missing from this machine (the C library would quietly stay in "C"
// and the tests would not see what a Russian desktop does), then keep the C library's numbers
// in "C" as the programs themselves do.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace varnok::testing {

inline bool useEnvironmentLocale()
{
    locale_t wanted = ::newlocale(LC_ALL_MASK, "", locale_t(nullptr));
    if (!wanted) {
        const char *lang = std::getenv("LC_ALL");
        if (!lang || !*lang)
            lang = std::getenv("LANG");
        std::fprintf(stderr, "The locale %s is not installed on this machine: generate it (locale-gen) "
                             "and run the tests again.\n", lang ? lang : "(none)");
        return false;
    }
    ::freelocale(wanted);
    std::setlocale(LC_NUMERIC, "C");
    return true;
}

} // namespace varnok::testing
