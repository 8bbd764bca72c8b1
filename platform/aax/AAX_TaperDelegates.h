// How a parameter's normalised value (0 to 1) maps to its real value.
#pragma once

#include <cmath>
#include <memory>

template <typename T>
class AAX_ITaperDelegate {
public:
    virtual ~AAX_ITaperDelegate() = default;
    virtual std::unique_ptr<AAX_ITaperDelegate> Clone() const = 0;
    virtual T NormalizedToReal(double normalized) const = 0;
    virtual double RealToNormalized(T real) const = 0;
};

// Normalised values outside 0 to 1, and NaN, are taken as the nearest end.
inline double AAX_ClampNormalized(double value) {
    if (!(value > 0.0)) return 0.0;
    return value < 1.0 ? value : 1.0;
}

// A straight line from min to max; RealPrecision > 0 rounds real values to 1/RealPrecision.
template <typename T, int32_t RealPrecision = 1000>
class AAX_CLinearTaperDelegate : public AAX_ITaperDelegate<T> {
public:
    explicit AAX_CLinearTaperDelegate(T minValue = 0, T maxValue = 1) : min_(minValue), max_(maxValue) {}

    std::unique_ptr<AAX_ITaperDelegate<T>> Clone() const override {
        return std::make_unique<AAX_CLinearTaperDelegate>(*this);
    }
    T NormalizedToReal(double normalized) const override {
        double real = double(min_) + AAX_ClampNormalized(normalized) * (double(max_) - double(min_));
        if (RealPrecision > 0) real = std::round(real * RealPrecision) / RealPrecision;
        return static_cast<T>(real);
    }
    double RealToNormalized(T real) const override {
        if (max_ == min_) return 0.0;
        return AAX_ClampNormalized((double(real) - double(min_)) / (double(max_) - double(min_)));
    }

private:
    T min_;
    T max_;
};

// Off below one half, on from one half up.
template <typename T>
class AAX_CBinaryTaperDelegate : public AAX_ITaperDelegate<T> {
public:
    std::unique_ptr<AAX_ITaperDelegate<T>> Clone() const override { return std::make_unique<AAX_CBinaryTaperDelegate>(*this); }
    T NormalizedToReal(double normalized) const override { return static_cast<T>(AAX_ClampNormalized(normalized) >= 0.5); }
    double RealToNormalized(T real) const override { return real ? 1.0 : 0.0; }
};
