// Detecting an output's colour mode, peak luminance and SDR reference white: read from what is
// handed in, returned as a value.
#pragma once

#include <windows.h>
#include <dxgi1_6.h>

#include <functional>

#include "display/DisplayConfig.h"
#include "display/DisplayDescription.h"

// The output's DXGI_OUTPUT_DESC1 (colour space, primaries, luminances); false, with a zeroed
// description, where the system offers none.
bool DescribeOutput(IDXGIOutput* output, DXGI_OUTPUT_DESC1* desc);

// The monitor as found at start-up: the SDR defaults unless the output describes an HDR mode,
// whose peak it reports (1000 nits when it reports none) and whose SDR white is read from the
// display path of the GDI name deviceName (200 nits when it cannot be read).
DisplayDescription ReadDisplayDescription(IDXGIOutput* output, const wchar_t* deviceName,
                                          const DisplayConfigApi& api);

// The same again later (the display may have been switched between SDR and HDR since): when
// the output's description cannot be read, last stays and one line says so; an SDR white that
// cannot be read stays last's.
DisplayDescription RereadDisplayDescription(IDXGIOutput* output, const wchar_t* deviceName,
                                            const DisplayConfigApi& api,
                                            const DisplayDescription& last);

// In the HDR modes, last with its SDR white read again (the user may have moved the brightness
// slider): through the target found before, else looked up by name. A read that fails keeps
// last's white and forgets the target, so that the next read looks it up again. Nothing is read
// in SDR.
DisplayDescription ReadSdrWhiteAgain(const wchar_t* deviceName, const DisplayConfigApi& api,
                                     const DisplayDescription& last);

// The colour-space line of the description's mode, white and peak.
void PrintColorSpace(const DisplayDescription& display);

// For tests: the white query that every read above uses from now on (it finds no target); an
// empty function restores the display configuration.
void SetSdrWhiteQueryForTesting(std::function<float(const wchar_t* deviceName)> query);

// The white level of the path whose source is deviceName, remembering its target; false (and
// *nits untouched) when no path carries the name, a request was refused or the level is not
// positive.
bool ReadSdrWhiteNits(const wchar_t* deviceName, const DisplayConfigApi& api,
                      SdrWhiteTarget* target, float* nits);

// The white level of a target found before: one request instead of listing every path, cheap
// enough for every shot. False as above.
bool ReadSdrWhiteNitsAt(const SdrWhiteTarget& target, const DisplayConfigApi& api, float* nits);
