// Tells Wine from Windows at run time, for the tests whose expectations are facts of one of them
// (Wine's single display, its missing desktop duplication, its shader compiler).
#pragma once

// True when ntdll exports wine_get_version, which only Wine's ntdll does.
bool RunningUnderWine();

// What that export says ("10.0"); null on Windows. Benchmarks print it beside their figures.
const char* WineVersion();
