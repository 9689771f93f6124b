// Converting the SDR white level to nits.
#include "display/SdrWhite.h"

float SdrWhiteNitsFromLevel(long long sdrWhiteLevel) {
    if (sdrWhiteLevel <= 0) {
        return kDefaultSdrWhiteNits;
    }
    return static_cast<float>(static_cast<double>(sdrWhiteLevel) * 80.0 / 1000.0);
}
