/*
 * Turns batches of reference-rate filter settings into matched designs, running the arithmetic of
 * matchReferenceResponse in vector lanes. Both entry points take the same path: load l and m,
 * derive the resonance tangent, look up its warp, transform the coefficients, then store each
 * lane's results and its bit in matched. They differ in how a short last step is masked and in how
 * the warp tables are read. Entries of out are written even for filters that fail, so matched has
 * to be consulted before an entry is used.
 */
#include "engine/voice/FilterRateMatch.h"

#if ZARVO_WIDE_PATHS

#include <immintrin.h>

namespace rate_match {

// A match is a long chain of dependent divisions and roots: in vectors, the chains of eight or
// sixteen filters run at once, for a fraction of their cost one after the other.
[[gnu::target("avx")]] void matchReferenceResponsesAvx(const float* lr, const float* mr, const float* const* warps,
                                                       int count, MatchedDesign* out, uint32_t& matched) {
    const __m256 zero = _mm256_setzero_ps(), two = _mm256_set1_ps(2.0f), four = _mm256_set1_ps(4.0f);
    // One bit per filter, so count may be at most 32: filter 10 is lane 2 of the step with first =
    // 8 and sets bit 10.
    matched = 0;
    for (int first = 0; first < count; first += 8) {
        const int lanes = std::min(8, count - first);
        // The zero fill matters in a short last step, because the loads below read all eight
        // floats. With count = 11 the second step has 3 lanes, and the other five compute on
        // zeros.
        alignas(32) float inL[8] = {}, inM[8] = {}, table[8] = {}, g[8];
        for (int j = 0; j < lanes; ++j) {
            inL[j] = lr[first + j];
            inM[j] = mr[first + j];
            // The first entry doubles as the sign that the rate has a table, so each filter needs
            // a readable pointer even when no match is possible.
            table[j] = warps[first + j][0];
        }
        const __m256 l = _mm256_load_ps(inL), m = _mm256_load_ps(inM);
        const __m256 gamma = _mm256_mul_ps(l, l);
        const __m256 a = _mm256_sub_ps(_mm256_sub_ps(four, gamma), _mm256_mul_ps(_mm256_mul_ps(two, l), m));
        // No branch guards the root: a negative a gives NaN here, and the lane is dropped by the
        // mask instead. With l = 1 and m = 0.5, a is 2 and the tangent 0.7071, which the lookup
        // limits to kMatchTangent.
        const __m256 tangent = _mm256_div_ps(l, _mm256_sqrt_ps(a));
        alignas(32) float tangents[8];
        _mm256_store_ps(tangents, tangent);
        // The table per lane; a lane that does not transform reads none.
        uint32_t transforms = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_cmp_ps(a, zero, _CMP_GT_OQ))) &
                              static_cast<uint32_t>(_mm256_movemask_ps(
                                  _mm256_cmp_ps(_mm256_load_ps(table), zero, _CMP_GT_OQ))) &
                              ((1u << lanes) - 1);
        // The bit is tested before warps is indexed, as lanes past count have no pointer there,
        // and a NaN tangent must not reach warpAt's conversion to an integer.
        for (int j = 0; j < 8; ++j) g[j] = (transforms >> j & 1) != 0 ? warpAt(warps[first + j], tangents[j]) : 1.0f;
        const __m256 warp = _mm256_load_ps(g);
        const __m256 alpha = _mm256_mul_ps(_mm256_mul_ps(a, warp), warp);
        const __m256 beta = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(two, l), m), warp);
        // The order of the additions is that of the scalar version; regrouping them could change
        // the last bit of the result.
        const __m256 d0 = _mm256_add_ps(_mm256_add_ps(alpha, beta), gamma);
        const __m256 tiny = _mm256_set1_ps(1e-9f);
        // The ordered comparison is also false for NaN, so a lane that went wrong earlier cannot
        // pass here.
        transforms &= static_cast<uint32_t>(_mm256_movemask_ps(_mm256_cmp_ps(d0, tiny, _CMP_GT_OQ)));
        // A warp of 1 gives the input back: l = 1 and m = 0.5 make alpha 2, beta 1, gamma 1 and d0
        // 4, hence a new l of 2 x sqrt(1/4) = 1 and a new m of 1 / sqrt(4) = 0.5.
        const __m256 newL = _mm256_mul_ps(two, _mm256_sqrt_ps(_mm256_div_ps(gamma, d0)));
        const __m256 newM = _mm256_div_ps(beta, _mm256_sqrt_ps(_mm256_mul_ps(gamma, d0)));
        const __m256 pole =
            _mm256_div_ps(_mm256_mul_ps(two, l), _mm256_add_ps(_mm256_mul_ps(warp, _mm256_sub_ps(two, l)), l));
        // Unused lanes divide zero by zero here; their NaN stays in the rows and is not copied
        // out.
        const __m256 scale = _mm256_div_ps(_mm256_mul_ps(newL, warp), l);
        const __m256 band = _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(0.5f), _mm256_sub_ps(two, l)), scale);
        const __m256 highAtReference = _mm256_mul_ps(_mm256_set1_ps(0.25f), _mm256_sub_ps(four, gamma));
        const __m256 high = _mm256_mul_ps(_mm256_mul_ps(highAtReference, scale), scale);
        alignas(32) float rows[5][8];
        _mm256_store_ps(rows[0], newL);
        _mm256_store_ps(rows[1], newM);
        _mm256_store_ps(rows[2], pole);
        _mm256_store_ps(rows[3], band);
        _mm256_store_ps(rows[4], high);
        // Only the live lanes are copied, so out needs room for just count designs. The
        // initialiser follows the field order of MatchedDesign.
        for (int j = 0; j < lanes; ++j)
            out[first + j] = {rows[0][j], rows[1][j], rows[2][j], rows[3][j], rows[4][j], g[j], tangents[j]};
        matched |= transforms << first;
    }
}

// GCC 12's AVX-512 forms read an undefined vector, which it then warns of.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

// The entries of eight lanes' warp tables (their addresses in tables) at their points, the next
// ones, and the tables' starts; a lane not in live reads nothing and takes 0.
[[gnu::target("avx512f,avx512dq,avx512vl")]] ZARVO_INLINE void gatherEntries(__m512i tables, __mmask8 live,
                                                                             __m256i points, __m256& at,
                                                                             __m256& next, __m256& start) {
    // Points are widened to 64 bits and shifted by 2 to become byte offsets: point 5 lies 20 bytes
    // into its table.
    const __m512i address = _mm512_add_epi64(tables, _mm512_slli_epi64(_mm512_cvtepi32_epi64(points), 2));
    const __m512i nextAddress = _mm512_add_epi64(address, _mm512_set1_epi64(sizeof(float)));
    // The lanes read from different tables, so full addresses serve as indices, with a null base
    // and a scale of 1.
    at = _mm512_mask_i64gather_ps(_mm256_setzero_ps(), live, address, nullptr, 1);
    next = _mm512_mask_i64gather_ps(_mm256_setzero_ps(), live, nextAddress, nullptr, 1);
    start = _mm512_mask_i64gather_ps(_mm256_setzero_ps(), live, tables, nullptr, 1);
}

}  // namespace

// AVX-512 also gathers each lane's table entries.
[[gnu::target("avx512f,avx512dq,avx512vl")]] void matchReferenceResponsesAvx512(const float* lr, const float* mr,
                                                                                const float* const* warps, int count,
                                                                                MatchedDesign* out,
                                                                                uint32_t& matched) {
    const __m512 zero = _mm512_setzero_ps(), two = _mm512_set1_ps(2.0f), four = _mm512_set1_ps(4.0f);
    matched = 0;
    for (int first = 0; first < count; first += 16) {
        const int lanes = std::min(16, count - first);
        // Five lanes give 0x1F and sixteen give 0xFFFF; the shift is done in 32 bits, so the full
        // case does not overflow.
        const __mmask16 live = static_cast<__mmask16>((1u << lanes) - 1);
        const __mmask8 liveLow = static_cast<__mmask8>(live), liveHigh = static_cast<__mmask8>(live >> 8);
        // Masked loads leave memory past count untouched and put zero in the unused lanes, so no
        // padded copies are needed.
        const __m512 l = _mm512_maskz_loadu_ps(live, lr + first), m = _mm512_maskz_loadu_ps(live, mr + first);
        // Sixteen 64-bit pointers fill two registers, hence the split into low and high halves
        // from here to the gathers.
        const __m512i tablesLow = _mm512_maskz_loadu_epi64(liveLow, warps + first);
        const __m512i tablesHigh = _mm512_maskz_loadu_epi64(liveHigh, warps + first + 8);
        const __m512 gamma = _mm512_mul_ps(l, l);
        const __m512 a = _mm512_sub_ps(_mm512_sub_ps(four, gamma), _mm512_mul_ps(_mm512_mul_ps(two, l), m));
        const __m512 tangent = _mm512_div_ps(l, _mm512_sqrt_ps(a));
        // Each lane's entries at its tangent's point (the start where the lane does not transform).
        const __m512 position =
            _mm512_mul_ps(_mm512_min_ps(tangent, _mm512_set1_ps(static_cast<float>(kMatchTangent))),
                          _mm512_set1_ps(static_cast<float>(DspContext::kFilterWarpPoints / kMatchTangent)));
        // The limits hold the point within 0..63 even for a NaN tangent, since the gathers run
        // before any lane is rejected. The next entry is then at most 64, the table's last.
        const __m512i point = _mm512_min_epi32(_mm512_cvttps_epi32(_mm512_max_ps(position, zero)),
                                               _mm512_set1_epi32(DspContext::kFilterWarpPoints - 1));
        __m256 atLow, nextLow, startLow, atHigh, nextHigh, startHigh;
        gatherEntries(tablesLow, liveLow, _mm512_castsi512_si256(point), atLow, nextLow, startLow);
        gatherEntries(tablesHigh, liveHigh, _mm512_extracti64x4_epi64(point, 1), atHigh, nextHigh, startHigh);
        // The cast leaves the upper half undefined until the insert fills it.
        const __m512 at = _mm512_insertf32x8(_mm512_castps256_ps512(atLow), atHigh, 1);
        const __m512 next = _mm512_insertf32x8(_mm512_castps256_ps512(nextLow), nextHigh, 1);
        const __m512 start = _mm512_insertf32x8(_mm512_castps256_ps512(startLow), startHigh, 1);
        __mmask16 transforms = live & _mm512_cmp_ps_mask(a, zero, _CMP_GT_OQ) & _mm512_cmp_ps_mask(start, zero, _CMP_GT_OQ);
        // At the upper limit the point stays 63 and the fraction is about 1, which yields the last
        // entry. Unlike the AVX version, a rejected live lane keeps the warp read here instead of
        // taking 1.
        const __m512 warp =
            _mm512_add_ps(at, _mm512_mul_ps(_mm512_sub_ps(next, at), _mm512_sub_ps(position, _mm512_cvtepi32_ps(point))));
        const __m512 alpha = _mm512_mul_ps(_mm512_mul_ps(a, warp), warp);
        const __m512 beta = _mm512_mul_ps(_mm512_mul_ps(_mm512_mul_ps(two, l), m), warp);
        const __m512 d0 = _mm512_add_ps(_mm512_add_ps(alpha, beta), gamma);
        transforms &= _mm512_cmp_ps_mask(d0, _mm512_set1_ps(1e-9f), _CMP_GT_OQ);
        const __m512 newL = _mm512_mul_ps(two, _mm512_sqrt_ps(_mm512_div_ps(gamma, d0)));
        const __m512 newM = _mm512_div_ps(beta, _mm512_sqrt_ps(_mm512_mul_ps(gamma, d0)));
        const __m512 pole =
            _mm512_div_ps(_mm512_mul_ps(two, l), _mm512_add_ps(_mm512_mul_ps(warp, _mm512_sub_ps(two, l)), l));
        const __m512 scale = _mm512_div_ps(_mm512_mul_ps(newL, warp), l);
        const __m512 band = _mm512_mul_ps(_mm512_mul_ps(_mm512_set1_ps(0.5f), _mm512_sub_ps(two, l)), scale);
        const __m512 highAtReference = _mm512_mul_ps(_mm512_set1_ps(0.25f), _mm512_sub_ps(four, gamma));
        const __m512 high = _mm512_mul_ps(_mm512_mul_ps(highAtReference, scale), scale);
        // Warp and tangent need rows too, as here they exist only in registers.
        alignas(64) float rows[7][16];
        _mm512_store_ps(rows[0], newL);
        _mm512_store_ps(rows[1], newM);
        _mm512_store_ps(rows[2], pole);
        _mm512_store_ps(rows[3], band);
        _mm512_store_ps(rows[4], high);
        _mm512_store_ps(rows[5], warp);
        _mm512_store_ps(rows[6], tangent);
        for (int j = 0; j < lanes; ++j)
            out[first + j] = {rows[0][j], rows[1][j], rows[2][j], rows[3][j], rows[4][j], rows[5][j], rows[6][j]};
        matched |= static_cast<uint32_t>(transforms) << first;
    }
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace rate_match

#endif
