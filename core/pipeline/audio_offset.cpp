// Cross-correlation through an iterative radix-2 FFT.
#include "pipeline/audio_offset.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace strevo {
namespace {

using Complex = std::complex<double>;

void Fft(std::vector<Complex> &a, bool inverse) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = 2 * M_PI / static_cast<double>(len) * (inverse ? 1 : -1);
        const Complex step(std::cos(angle), std::sin(angle));
        // Products written out: std::complex's operator* checks for infinities on every call.
        for (size_t i = 0; i < n; i += len) {
            double wr = 1.0, wi = 0.0;
            for (size_t k = 0; k < len / 2; ++k) {
                const Complex u = a[i + k];
                const Complex x = a[i + k + len / 2];
                const Complex v(x.real() * wr - x.imag() * wi, x.real() * wi + x.imag() * wr);
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                const double nr = wr * step.real() - wi * step.imag();
                wi = wr * step.imag() + wi * step.real();
                wr = nr;
            }
        }
    }
}

}  // namespace

AudioOffset MeasureAudioOffset(const std::vector<float> &left, const std::vector<float> &right, int rate,
                               double maxLagSeconds) {
    AudioOffset result;
    if (rate <= 0 || !(maxLagSeconds >= 0)) return result;
    const size_t minimum = static_cast<size_t>(rate / 10);
    if (left.size() < minimum || right.size() < minimum) return result;

    // Both without their mean, so a constant level correlates with nothing.
    auto centred = [](const std::vector<float> &s) {
        double mean = 0;
        for (float v : s) mean += v;
        mean /= static_cast<double>(s.size());
        std::vector<double> out(s.size());
        for (size_t i = 0; i < s.size(); ++i) out[i] = s[i] - mean;
        return out;
    };
    const std::vector<double> a = centred(left), b = centred(right);

    size_t n = 1;
    while (n < a.size() + b.size()) n <<= 1;
    std::vector<Complex> fa(n), fb(n);
    for (size_t i = 0; i < a.size(); ++i) fa[i] = a[i];
    for (size_t i = 0; i < b.size(); ++i) fb[i] = b[i];
    Fft(fa, false);
    Fft(fb, false);
    for (size_t i = 0; i < n; ++i) {
        const double ar = fa[i].real(), ai = fa[i].imag(), br = fb[i].real(), bi = fb[i].imag();
        fa[i] = Complex(ar * br + ai * bi, ai * br - ar * bi);  // fa * conj(fb)
    }
    Fft(fa, true);
    // fa[k] / n = sum a[i + k] b[i]: a sound at b's sample i is at a's sample i + k.

    // Normalised per lag by the energy of the overlapping parts, from running sums.
    std::vector<double> ca(a.size() + 1, 0.0), cb(b.size() + 1, 0.0);
    for (size_t i = 0; i < a.size(); ++i) ca[i + 1] = ca[i] + a[i] * a[i];
    for (size_t i = 0; i < b.size(); ++i) cb[i + 1] = cb[i] + b[i] * b[i];
    if (ca.back() <= 0 || cb.back() <= 0) return result;

    const long maxLag = static_cast<long>(std::llround(maxLagSeconds * rate));
    const long la = static_cast<long>(a.size()), lb = static_cast<long>(b.size());
    // Lags whose overlap is shorter than a tenth of a second say nothing.
    const long lo = std::max(-maxLag, -(lb - static_cast<long>(minimum)));
    const long hi = std::min(maxLag, la - static_cast<long>(minimum));
    if (lo > hi) return result;
    std::vector<double> score(static_cast<size_t>(hi - lo + 1), 0.0);
    long best = 0;
    double bestScore = -1.0;
    for (long k = lo; k <= hi; ++k) {
        // Overlap: a[i + k], b[i] for i in [max(0, -k), min(lb, la - k)).
        const long i0 = std::max(0L, -k), i1 = std::min(lb, la - k);
        const double ea = ca[static_cast<size_t>(i1 + k)] - ca[static_cast<size_t>(i0 + k)];
        const double eb = cb[static_cast<size_t>(i1)] - cb[static_cast<size_t>(i0)];
        const double value = fa[static_cast<size_t>((k % static_cast<long>(n) + static_cast<long>(n)) %
                                                    static_cast<long>(n))].real() / static_cast<double>(n);
        const double s = (ea > 0 && eb > 0) ? value / std::sqrt(ea * eb) : 0.0;
        score[static_cast<size_t>(k - lo)] = s;
        if (s > bestScore) bestScore = s, best = k;
    }
    if (bestScore <= 0) return result;
    // The best score at least 50 ms away from the peak.
    const long guard = std::max<long>(1, rate / 20);
    double second = 0.0;
    for (long k = lo; k <= hi; ++k)
        if (std::labs(k - best) > guard) second = std::max(second, score[static_cast<size_t>(k - lo)]);

    result.seconds = static_cast<double>(best) / rate;
    const double distinct = std::clamp(1.0 - second / bestScore, 0.0, 1.0);
    result.confidence = std::clamp(bestScore, 0.0, 1.0) * std::min(1.0, 2.0 * distinct);
    return result;
}

}  // namespace strevo
