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
        std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
        a[0][0] = 1;
        a[n - 1][n - 1] = 1;
        for (size_t i = 1; i + 1 < n; ++i) {
            const double h0 = x_[i] - x_[i - 1];
            const double h1 = x_[i + 1] - x_[i];
            a[i][i - 1] = h0;
            a[i][i] = 2 * (h0 + h1);
            a[i][i + 1] = h1;
            a[i][n] = 6 * ((y_[i + 1] - y_[i]) / h1 - (y_[i] - y_[i - 1]) / h0);
        }
        for (size_t col = 0; col < n; ++col) {
            size_t pivot = col;
            for (size_t r = col + 1; r < n; ++r)
                if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                    pivot = r;
            std::swap(a[col], a[pivot]);
            for (size_t r = 0; r < n; ++r) {
                if (r == col || a[r][col] == 0)
                    continue;
                const double f = a[r][col] / a[col][col];
                for (size_t k = col; k <= n; ++k)
                    a[r][k] -= f * a[col][k];
            }
        }
        for (size_t i = 0; i < n; ++i)
            m_[i] = a[i][n] / a[i][i];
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
