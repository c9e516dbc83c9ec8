#include "korvane/diarizer/offline/clustering/VBxClustering.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "korvane/asr/parakeet/ASRError.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

namespace {

constexpr double logTwoPi = 1.8378770664093453;
constexpr double initSmoothing = 7.0;

struct VBxRun {
    std::vector<double> gamma;  // T × S
    std::vector<double> pi;
    std::vector<double> elbos;
};

bool usableSum(double sum) {
    return std::isfinite(sum) && sum > 0;
}

void fillUniform(double* row, std::size_t count) {
    std::fill(row, row + count, 1.0 / static_cast<double>(count));
}

// Divides the row by its sum, or makes it uniform when the sum is not finite and positive.
void normalizeRow(double* row, std::size_t count) {
    double sum = 0;
    for (std::size_t s = 0; s < count; ++s) sum += row[s];
    if (!usableSum(sum)) return fillUniform(row, count);
    for (std::size_t s = 0; s < count; ++s) row[s] /= sum;
}

double rowMaximum(const double* row, std::size_t count) {
    double largest = row[0];
    for (std::size_t s = 1; s < count; ++s) largest = std::max(largest, row[s]);
    return largest;
}

// softmax(factor · row), uniform when its sum is unusable.
void softmaxRow(double* row, std::size_t count, double factor) {
    for (std::size_t s = 0; s < count; ++s) row[s] *= factor;
    const double largest = rowMaximum(row, count);
    for (std::size_t s = 0; s < count; ++s) row[s] = std::exp(row[s] - largest);
    normalizeRow(row, count);
}

void checkRange(std::size_t value, std::int64_t limit, const char* subject) {
    if (value > static_cast<std::uint64_t>(limit)) throw ASRError::processingFailed(std::string(subject) + " exceeds supported range");
}

// Mean-field VBx with Fa, Fb scaling and no transitions: gamma (T × S) starts smoothed from the
// warm start; each iteration updates the speaker posteriors, the log-likelihoods, gamma and pi.
VBxRun runVBx(const std::vector<double>& features, std::size_t frameCount, std::size_t dimension, const std::vector<double>& phi,
              std::vector<double> initialGamma, std::size_t speakerCount, int maxIterations, double epsilon, double Fa, double Fb,
              double smoothing, std::int64_t sizeLimit) {
    checkRange(frameCount, sizeLimit, "VBx frame count");
    checkRange(speakerCount, sizeLimit, "VBx speaker count");
    checkRange(dimension, sizeLimit, "VBx feature dimension");
    const std::size_t T = frameCount, S = speakerCount, D = dimension;
    const int t32 = static_cast<int>(T), s32 = static_cast<int>(S), d32 = static_cast<int>(D);

    VBxRun run{std::move(initialGamma), std::vector<double>(S, 1.0 / static_cast<double>(S)), {}};
    std::vector<double>& gamma = run.gamma;
    for (std::size_t t = 0; t < T; ++t) {
        double* row = gamma.data() + t * S;
        if (smoothing >= 0) softmaxRow(row, S, smoothing);
        normalizeRow(row, S);
    }

    std::vector<double> Phi(D), rho(T * D), G(T);
    for (std::size_t k = 0; k < D; ++k) Phi[k] = phi[k] <= 1e-12 ? 1e-12 : phi[k];
    for (std::size_t t = 0; t < T; ++t) {
        double squares = 0;
        for (std::size_t k = 0; k < D; ++k) {
            const double x = features[t * D + k];
            rho[t * D + k] = x * std::sqrt(Phi[k]);
            squares += x * x;
        }
        G[t] = -0.5 * (static_cast<double>(D) * logTwoPi + squares);
    }

    const double ratio = Fa / Fb;
    const std::vector<double> ones(T, 1.0);
    std::vector<double> Ns(S), invL(S * D), alpha(S * D), weighted(S * D), priorTerm(S), logp(T * S), logPi(S);
    for (int iteration = 0; iteration < maxIterations; ++iteration) {
        cblas_dgemv(CblasRowMajor, CblasTrans, t32, s32, 1.0, gamma.data(), s32, ones.data(), 1, 0.0, Ns.data(), 1);
        for (std::size_t s = 0; s < S; ++s) {
            for (std::size_t k = 0; k < D; ++k) {
                const double H = ratio * Ns[s] * Phi[k] + 1;
                invL[s * D + k] = H <= 1e-12 ? 1e12 : 1 / H;
            }
        }
        // alpha = (Fa / Fb) · invL ⊙ (gammaᵀ rho)
        cblas_dgemm(CblasRowMajor, CblasTrans, CblasNoTrans, s32, d32, t32, 1.0, gamma.data(), s32, rho.data(), d32, 0.0, alpha.data(),
                    d32);
        double sumLogInvL = 0, sumInvL = 0, sumAlphaSquared = 0;
        for (std::size_t i = 0; i < S * D; ++i) {
            alpha[i] = ratio * invL[i] * alpha[i];
            weighted[i] = invL[i] + alpha[i] * alpha[i];
            sumLogInvL += std::log(invL[i]);
            sumInvL += invL[i];
            sumAlphaSquared += alpha[i] * alpha[i];
        }
        // logp = Fa · (rho alphaᵀ − ½ Σ_k (invL + alpha²) Phi + G)
        cblas_dgemv(CblasRowMajor, CblasNoTrans, s32, d32, 1.0, weighted.data(), d32, Phi.data(), 1, 0.0, priorTerm.data(), 1);
        cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasTrans, t32, s32, d32, 1.0, rho.data(), d32, alpha.data(), d32, 0.0, logp.data(), s32);
        for (std::size_t s = 0; s < S; ++s) logPi[s] = std::log(std::max(run.pi[s], 1e-8));

        double lnpX = 0;
        for (std::size_t t = 0; t < T; ++t) {
            double* a = logp.data() + t * S;
            for (std::size_t s = 0; s < S; ++s) a[s] = Fa * (a[s] - 0.5 * priorTerm[s] + G[t]) + logPi[s];
            const double largest = rowMaximum(a, S);
            double sum = 0;
            for (std::size_t s = 0; s < S; ++s) sum += (a[s] = std::exp(a[s] - largest));
            double* row = gamma.data() + t * S;
            if (usableSum(sum)) {
                for (std::size_t s = 0; s < S; ++s) row[s] = a[s] / sum;
                lnpX += largest + std::log(sum);
            } else {
                fillUniform(row, S);
                lnpX += largest;
            }
        }
        cblas_dgemv(CblasRowMajor, CblasTrans, t32, s32, 1.0, gamma.data(), s32, ones.data(), 1, 0.0, run.pi.data(), 1);
        normalizeRow(run.pi.data(), S);

        const double elbo = lnpX + (Fb / 2) * (sumLogInvL - sumInvL - sumAlphaSquared + static_cast<double>(S * D));
        run.elbos.push_back(elbo);
        if (iteration > 0 && std::abs(elbo - run.elbos[run.elbos.size() - 2]) < epsilon) break;
    }
    return run;
}

std::vector<std::vector<double>> reshapeGamma(const std::vector<double>& gamma, std::size_t frameCount, std::size_t speakerCount) {
    std::vector<std::vector<double>> rows(frameCount);
    for (std::size_t t = 0; t < frameCount; ++t) rows[t].assign(gamma.begin() + t * speakerCount, gamma.begin() + (t + 1) * speakerCount);
    return rows;
}

std::string describeHistogram(const std::map<int, int>& histogram) {
    if (histogram.empty()) return "[:]";
    std::string text = "[";
    for (const auto& [label, count] : histogram) {
        if (text.size() > 1) text += ", ";
        text += std::to_string(label) + ": " + std::to_string(count);
    }
    return text + "]";
}

}  // namespace

VBxOutput VBxClustering::refine(const std::vector<std::vector<double>>& rhoFeatures, const std::vector<int>& initialClusters) const {
    return refine(rhoFeatures, initialClusters, blasSizeLimit);
}

VBxOutput VBxClustering::refine(const std::vector<std::vector<double>>& rhoFeatures, const std::vector<int>& initialClusters,
                                std::int64_t sizeLimit) const {
    if (rhoFeatures.empty()) return {};
    const std::size_t D = rhoFeatures[0].size();
    if (D == 0) {
        logger.error("VBx received empty feature vectors");
        return {};
    }
    const auto interval = signposter.beginInterval("VBx Clustering Algorithm");

    const std::vector<double>& psi = pldaTransform.phiParameters();
    std::vector<double> phi = psi;
    if (psi.size() != D) {
        logger.warning("PLDA psi dimension (" + std::to_string(psi.size()) + ") mismatches rho dimension (" + std::to_string(D) +
                       "); falling back to identity");
        phi.assign(D, 1.0);
    }

    std::map<int, int> histogram;
    for (int label : initialClusters) ++histogram[label];
    const std::size_t S = std::max<std::size_t>(1, histogram.size());
    logger.debug("VBx warm start clusters: " + std::to_string(S) + " histogram: " + describeHistogram(histogram));

    const std::size_t T = rhoFeatures.size();
    std::vector<double> X(T * D);
    bool degenerate = false;
    for (std::size_t t = 0; t < T && !degenerate; ++t) {
        degenerate = rhoFeatures[t].size() < D;
        if (!degenerate) std::copy_n(rhoFeatures[t].begin(), D, X.begin() + static_cast<std::ptrdiff_t>(t * D));
    }

    std::vector<double> initialGamma(T * S, 0.0);
    if (initialClusters.empty()) {
        fillUniform(initialGamma.data(), initialGamma.size());
    } else {
        for (std::size_t t = 0; t < std::min(T, initialClusters.size()); ++t) {
            const int label = std::clamp(initialClusters[t], 0, static_cast<int>(S - 1));
            initialGamma[t * S + static_cast<std::size_t>(label)] = 1;
        }
    }

    VBxRun run;
    if (degenerate || initialClusters.size() > T) {
        logger.error("VBx received " +
                     (degenerate ? "rho vectors shorter than the first (" + std::to_string(D) + " values)"
                                 : std::to_string(initialClusters.size()) + " labels for " + std::to_string(T) + " rho vectors") +
                     "; keeping the warm-start assignment");
        run = {initialGamma, std::vector<double>(S, 1.0 / static_cast<double>(S)), {}};
    } else {
        try {
            run = runVBx(X, T, D, phi, initialGamma, S, config.vbx.maxIterations, config.vbx.convergenceTolerance,
                         config.clustering.warmStartFa, config.clustering.warmStartFb, initSmoothing, sizeLimit);
        } catch (const ASRError& error) {
            logger.error("VBx failed to prepare BLAS arguments: " + error.description());
            run = {initialGamma, std::vector<double>(S, 1.0 / static_cast<double>(S)), {}};
        }
    }

    std::vector<int> hardLabels(T, 0);
    if (S >= 2) {
        for (std::size_t t = 0; t < T; ++t) {
            const double* row = run.gamma.data() + t * S;
            hardLabels[t] = static_cast<int>(std::max_element(row, row + S) - row);
        }
    }
    const auto [smallest, largest] = std::minmax_element(run.pi.begin(), run.pi.end());
    logger.debug("VBx mixture weights – min: " + platform::text::shortestDescription(*smallest) +
                 ", max: " + platform::text::shortestDescription(*largest) + ", count: " + std::to_string(S));

    VBxOutput output;
    output.gamma = reshapeGamma(run.gamma, T, S);
    output.pi = std::move(run.pi);
    output.hardClusters = {std::move(hardLabels)};
    output.numClusters = static_cast<int>(S);
    output.elbos = std::move(run.elbos);
    return output;
}

}  // namespace korvane
