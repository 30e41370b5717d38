// A reference natural cubic spline for the tests, written apart from the system's: the second
// derivatives M of all knots come from the full (m × m) linear system, boundary rows included,
// solved by Gaussian elimination with partial pivoting, and the curve is evaluated in the
// textbook form on the interval that holds t.
#pragma once

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace fv::test {

class NaturalSpline {
public:
    NaturalSpline(std::vector<double> x, std::vector<double> y)
        : x_(std::move(x)), y_(std::move(y)), m_(x_.size(), 0.0) {
        const size_t n = x_.size();
        if (n < 3)
            return;
        // The augmented matrix, row by row: n coefficients and the right-hand side.
        const size_t w = n + 1;
        std::vector<double> a(n * w, 0.0);
        auto at = [&](size_t r, size_t c) -> double& { return a[r * w + c]; };
        at(0, 0) = 1;
        at(n - 1, n - 1) = 1;
        for (size_t i = 1; i + 1 < n; ++i) {
            const double h0 = x_[i] - x_[i - 1];
            const double h1 = x_[i + 1] - x_[i];
            at(i, i - 1) = h0;
            at(i, i) = 2 * (h0 + h1);
            at(i, i + 1) = h1;
            at(i, n) = 6 * ((y_[i + 1] - y_[i]) / h1 - (y_[i] - y_[i - 1]) / h0);
        }
        for (size_t col = 0; col < n; ++col) {
            size_t pivot = col;
            for (size_t r = col + 1; r < n; ++r)
                if (std::fabs(at(r, col)) > std::fabs(at(pivot, col)))
                    pivot = r;
            for (size_t k = 0; k <= n; ++k)
                std::swap(at(col, k), at(pivot, k));
            for (size_t r = 0; r < n; ++r) {
                if (r == col || at(r, col) == 0)
                    continue;
                const double f = at(r, col) / at(col, col);
                for (size_t k = col; k <= n; ++k)
                    at(r, k) -= f * at(col, k);
            }
        }
        for (size_t i = 0; i < n; ++i)
            m_[i] = at(i, n) / at(i, i);
    }

    double operator()(double t) const {
        const size_t n = x_.size();
        if (n == 1)
            return y_[0];
        size_t i = 0;
        while (i + 2 < n && t > x_[i + 1])
            ++i;
        const double h = x_[i + 1] - x_[i];
        const double a = x_[i + 1] - t;
        const double b = t - x_[i];
        if (n == 2)
            return y_[0] + (y_[1] - y_[0]) * b / h;
        return m_[i] * a * a * a / (6 * h) + m_[i + 1] * b * b * b / (6 * h) +
               (y_[i] / h - m_[i] * h / 6) * a + (y_[i + 1] / h - m_[i + 1] * h / 6) * b;
    }

private:
    std::vector<double> x_, y_, m_;
};

} // namespace fv::test
