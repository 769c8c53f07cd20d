// The offset between two recordings of one scene, from their sound: the lag at which the two
// mono signals correlate best, found with an FFT over the whole search range.
#pragma once

#include <cstddef>
#include <vector>

namespace strevo {

struct AudioOffset {
    // Seconds by which a sound comes later in `left` than in `right`: a sound at right time t is
    // at left time t + seconds. Positive when the right recording started later.
    double seconds = 0.0;
    // How sure the measure is, 0-1: the normalised correlation at the best lag, scaled down by
    // how close the next best lag away from it comes (a periodic sound gives several).
    double confidence = 0.0;
};

// Measures within +-maxLagSeconds. Signals are mono at `rate` samples a second; either may be
// shorter than the other. Confidence 0 when either is silent or shorter than a tenth of a second.
AudioOffset MeasureAudioOffset(const std::vector<float> &left, const std::vector<float> &right, int rate,
                               double maxLagSeconds);

// Below this confidence a measure is not applied. For unrelated sounds the normalised
// correlation over a few seconds at 8 kHz stays under ~0.02 at any lag (about 4-5 standard
// deviations of 1/sqrt(samples)); a second peak (more than 50 ms from the first) above half of it
// lowers the value in proportion, to 0 for two equal peaks; two microphones a few metres apart
// hearing one scene reach 0.3-0.9.
inline constexpr double kAudioOffsetSureAbove = 0.15;

}  // namespace strevo
