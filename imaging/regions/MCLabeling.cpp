#include "imaging/regions/MCLabeling.h"

#include <algorithm>

using fv::regions::TWorkBlock;

namespace {

constexpr int32_t kBorderMargin = 10;

// A row or a column of the label image, addressed by position along it.
struct SLine {
    int32_t* first;
    int64_t stride;
    int32_t length;
    int32_t& operator[](int32_t i) const { return first[i * stride]; }
};

SLine Row(int32_t* labels, int32_t w, int32_t y) {
    return {labels + int64_t(y) * w, 1, w};
}
SLine Column(int32_t* labels, int32_t w, int32_t h, int32_t x) {
    return {labels + x, w, h};
}

// Makes every line solid between a label's first occurrence and its last one: at a start
// position with a label, everything up to the last occurrence of the label takes it, and the
// walk goes on two positions after that occurrence. `last` holds one entry per label.
void FillLine(const SLine& line, int32_t* last) {
    for (int32_t i = 0; i < line.length; ++i)
        last[line[i]] = i;
    int32_t x = 0;
    while (x < line.length) {
        const int32_t l = line[x];
        if (l <= 0) {
            ++x;
            continue;
        }
        // Positions after x still hold the labels they had when `last` was taken.
        const int32_t x1 = last[l] > x ? last[l] : x;
        for (int32_t i = x; i < x1; ++i)
            line[i] = l;
        x = x1 + 2;
    }
}

// Redirects a label that is still its own entry to the smaller of two touching labels.
void MergePair(int32_t* table, int32_t a, int32_t b) {
    if (a == 0 || b == 0 || a == b)
        return;
    if (a < b && table[b] == b)
        table[b] = a;
    else if (a > b && table[a] == a)
        table[a] = b;
}

// Entries only ever point to smaller labels, so resolving upwards finds every root in one
// pass.
void ResolveAndReplace(int32_t* table, int count, int32_t* labels, uint64_t n) {
    for (int i = 0; i < count; ++i)
        table[i] = table[table[i]];
    for (uint64_t i = 0; i < n; ++i)
        labels[i] = table[labels[i]];
}

struct SScan {
    int32_t first;
    int32_t second;
};

// Walks a line from `start` in `step` direction past background to the first label, then
// past the non-zero run and the background after it to the second label; a walk that reaches
// the end of the line takes the label found there.
SScan ScanLine(const SLine& line, int32_t start, int32_t step) {
    const int32_t end = step > 0 ? line.length - 1 : 0;
    int32_t i = std::clamp(start, 0, line.length - 1);
    while (i != end && line[i] == 0)
        i += step;
    SScan scan{line[i], 0};
    while (i != end && line[i] != 0)
        i += step;
    while (i != end && line[i] == 0)
        i += step;
    scan.second = line[i];
    return scan;
}

// From the occurrence of `label` farthest from the side being filled (the line's start with
// toStart, else its end) up to that side, every position takes the label. A line without the
// label is left alone.
void FillTowards(const SLine& line, int32_t label, bool toStart) {
    if (toStart) {
        int32_t i = line.length - 1;
        while (i >= 0 && line[i] != label)
            --i;
        for (; i >= 0; --i)
            line[i] = label;
    } else {
        int32_t i = 0;
        while (i < line.length && line[i] != label)
            ++i;
        for (; i < line.length; ++i)
            line[i] = label;
    }
}

void FillRows(int32_t* labels, int32_t w, int32_t h, int32_t label, bool toLeft) {
    for (int32_t y = 0; y < h; ++y)
        FillTowards(Row(labels, w, y), label, toLeft);
}

void FillColumns(int32_t* labels, int32_t w, int32_t h, int32_t label, bool toTop) {
    for (int32_t x = 0; x < w; ++x)
        FillTowards(Column(labels, w, h, x), label, toTop);
}

void GrowBorderRegions(int32_t* labels, int32_t w, int32_t h) {
    const SLine top = Row(labels, w, 0);
    const SLine bottom = Row(labels, w, h - 1);
    const SLine left = Column(labels, w, h, 0);
    const SLine right = Column(labels, w, h, w - 1);
    const int32_t m = kBorderMargin;

    { // top-left corner
        SScan t = ScanLine(top, m, 1);
        SScan l = ScanLine(left, m, 1);
        int32_t a = t.first, b = t.second, c = l.first, d = l.second;
        if (a == d)
            c = a;
        if (c == b)
            a = c;
        if (a == c && a != 0) {
            const int32_t use = (b == d && b != 0) ? b : a;
            FillRows(labels, w, h, use, true);
            FillColumns(labels, w, h, use, true);
        }
    }
    { // bottom-left corner
        const int32_t a = ScanLine(bottom, m, 1).first;
        const int32_t c = ScanLine(left, h - 1 - m, -1).first;
        if (a == c && a != 0) {
            FillRows(labels, w, h, a, true);
            FillColumns(labels, w, h, a, false);
        }
    }
    { // top-right corner
        SScan t = ScanLine(top, w - 1 - m, -1);
        SScan r = ScanLine(right, m, 1);
        if (t.first == r.first && t.first != 0) {
            const int32_t use = (t.second == r.second && t.second != 0) ? t.second : t.first;
            FillRows(labels, w, h, use, false);
            FillColumns(labels, w, h, use, true);
        }
    }
    { // bottom-right corner
        SScan b = ScanLine(bottom, w - 1 - m, -1);
        SScan r = ScanLine(right, h - 1 - m, -1);
        if (b.first == r.first && b.first != 0) {
            const int32_t use = (b.second == r.second && b.second != 0) ? b.second : b.first;
            FillRows(labels, w, h, use, false);
            FillColumns(labels, w, h, use, false);
        }
    }
    { // band along the bottom
        const int32_t a = ScanLine(left, h - 1, -1).first;
        const int32_t c = ScanLine(right, h - 1, -1).first;
        if (a == c && a != 0)
            FillColumns(labels, w, h, a, true);
    }
    { // band along the right
        const int32_t a = ScanLine(top, w - 1, -1).first;
        const int32_t c = ScanLine(bottom, w - 1, -1).first;
        if (a == c && a != 0)
            FillRows(labels, w, h, a, true);
    }
}

int32_t FindRoot(int32_t* table, int32_t i) {
    while (table[i] != i) {
        table[i] = table[table[i]];
        i = table[i];
    }
    return i;
}

} // namespace

int NomalizeLabel(const MC_IMAGE_INFO* reduced, int32_t* labels, int& count) {
    const uint64_t n = uint64_t(reduced->width) * reduced->height;
    TWorkBlock<int32_t> map(uint64_t(std::max(count, 1)));
    if (!map)
        return kMCOutOfMemory;
    for (uint64_t i = 0; i < n; ++i)
        map[labels[i]] = 1;
    int32_t next = 1;
    map[0] = 0;
    for (int i = 1; i < count; ++i)
        map[i] = map[i] ? next++ : 0;
    for (uint64_t i = 0; i < n; ++i)
        labels[i] = map[labels[i]];
    count = next;
    return kMCNoError;
}

TWorkBlock<int32_t> Labeling(const MC_IMAGE_INFO* reduced, const uint8_t* binary, int* count) {
    const int32_t w = reduced->width;
    const int32_t h = reduced->height;
    const uint64_t n = uint64_t(w) * h;
    TWorkBlock<int32_t> labels(n);
    TWorkBlock<int32_t> table(n + 1);
    if (!labels || !table || n + 1 > uint64_t(INT32_MAX))
        return {};
    int32_t next = 1;
    auto isObject = [&](uint64_t i) { return binary[i] == 0; };
    auto newLabel = [&] {
        table[next] = next;
        return next++;
    };
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint64_t i = uint64_t(y) * w + x;
            if (!isObject(i))
                continue;
            const bool left = x > 0 && isObject(i - 1);
            const bool up = y > 0 && isObject(i - w);
            if (left && up) {
                const int32_t a = FindRoot(table.Get(), labels[i - 1]);
                const int32_t b = FindRoot(table.Get(), labels[i - w]);
                // The smaller root wins, so a region keeps the label of its first pixel.
                const int32_t r = std::min(a, b);
                table[a] = r;
                table[b] = r;
                labels[i] = r;
            } else if (left) {
                labels[i] = labels[i - 1];
            } else if (up) {
                labels[i] = labels[i - w];
            } else {
                labels[i] = newLabel();
            }
        }
    }
    for (int32_t i = 1; i < next; ++i)
        table[i] = FindRoot(table.Get(), i);
    for (uint64_t i = 0; i < n; ++i)
        labels[i] = table[labels[i]];
    table.Reset();
    int c = next;
    if (NomalizeLabel(reduced, labels.Get(), c) != kMCNoError)
        return {};
    *count = c;
    return labels;
}

int AfterLabelingProcess(const MC_IMAGE_INFO* reduced, TWorkBlock<int32_t>& labels, int& count,
                         int minimumSize) {
    const int32_t w = reduced->width;
    const int32_t h = reduced->height;
    const uint64_t n = uint64_t(w) * h;
    int32_t* L = labels.Get();
    auto fail = [&] {
        labels.Reset();
        return kMCOutOfMemory;
    };

    for (int round = 0; round < 3; ++round) {
        TWorkBlock<int32_t> table{uint64_t(count)};
        if (!table)
            return fail();
        for (int32_t y = 0; y < h; ++y)
            FillLine(Row(L, w, y), table.Get());
        for (int i = 0; i < count; ++i)
            table[i] = i;
        for (int32_t y = 0; y + 1 < h; ++y)
            for (int32_t x = 0; x + 1 < w; ++x)
                MergePair(table.Get(), L[uint64_t(y) * w + x], L[uint64_t(y + 1) * w + x]);
        ResolveAndReplace(table.Get(), count, L, n);
        if (NomalizeLabel(reduced, L, count) != kMCNoError)
            return fail();

        for (int32_t x = 0; x < w; ++x)
            FillLine(Column(L, w, h, x), table.Get());
        for (int i = 0; i < count; ++i)
            table[i] = i;
        for (int32_t y = 0; y + 1 < h; ++y)
            for (int32_t x = 0; x + 1 < w; ++x)
                MergePair(table.Get(), L[uint64_t(y) * w + x], L[uint64_t(y) * w + x + 1]);
        ResolveAndReplace(table.Get(), count, L, n);
        if (NomalizeLabel(reduced, L, count) != kMCNoError)
            return fail();
    }

    {
        TWorkBlock<uint64_t> sizes{uint64_t(count)};
        if (!sizes)
            return fail();
        for (uint64_t i = 0; i < n; ++i)
            ++sizes[L[i]];
        for (uint64_t i = 0; i < n; ++i)
            if (L[i] > 0 && sizes[L[i]] < uint64_t(std::max(minimumSize, 0)))
                L[i] = 0;
    }
    if (NomalizeLabel(reduced, L, count) != kMCNoError)
        return fail();
    GrowBorderRegions(L, w, h);
    if (NomalizeLabel(reduced, L, count) != kMCNoError)
        return fail();
    return kMCNoError;
}
