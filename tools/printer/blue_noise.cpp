#include "blue_noise.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tktool {

namespace {

// Gaussian filter of the method, in cells.
constexpr double kSigma = 1.5;
// Share of cells set in the initial pattern.
constexpr double kInitialDensity = 0.1;
// The filter is cut at this many mean point spacings, and never shorter than
// kMinRadius; far enough that no two candidate cells tie at zero energy.
constexpr double kRadiusInSpacings = 2.0;
constexpr int kMinRadius = 6;
// Beyond this distance the filter underflows to zero in double precision.
constexpr int kMaxRadius = 56;
constexpr double kRefitGrowth = 1.25;
constexpr double kRefitShrink = 1.2;

uint64_t SplitMix(uint64_t &state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Energy of every cell of a torus with respect to a set of member cells, with
// a tree that finds the member of greatest energy (the tightest cluster) and
// the non-member of least energy (the largest void).
class EnergyField {
public:
    EnergyField(int w, int h) : w_(w), h_(h), n_(w * h) {
        leaves_ = 1;
        while (leaves_ < n_) leaves_ <<= 1;
        energy_.assign(n_, 0.0);
        member_.assign(n_, 0);
        tree_.assign(2 * leaves_, Node{});
    }

    int Cells() const { return n_; }
    bool Member(int p) const { return member_[p] != 0; }
    int Count() const { return count_; }

    // Rebuilds the energies of the present members with a filter cut at
    // radius r.
    void Refit(int r) {
        r = std::min(r, MaxRadius());
        if (r == radius_) return;
        radius_ = r;
        const int side = 2 * r + 1;
        kernel_.assign(static_cast<size_t>(side) * side, 0.0);
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                kernel_[static_cast<size_t>(dy + r) * side + (dx + r)] =
                    std::exp(-(dx * dx + dy * dy) / (2.0 * kSigma * kSigma));
        std::fill(energy_.begin(), energy_.end(), 0.0);
        for (int p = 0; p < n_; ++p)
            if (member_[p]) Splat(p, 1.0);
        for (int p = 0; p < leaves_; ++p) SetLeaf(p);
        for (int i = leaves_ - 1; i >= 1; --i) tree_[i] = Merge(tree_[2 * i], tree_[2 * i + 1]);
    }
    void Refit() { Refit(RadiusFor(count_)); }

    // Refits when the radius in use has become too short for the present
    // density, or much longer than it needs; the new radius has some room so
    // that refits stay few.
    void RefitIfNeeded() {
        const int r = RadiusFor(count_);
        if (r > radius_ && radius_ < MaxRadius())
            Refit(static_cast<int>(std::ceil(kRefitGrowth * r)));
        else if (radius_ > 2 * r + 2)
            Refit(static_cast<int>(std::ceil(kRefitShrink * r)));
    }

    void Set(int p, bool member) {
        if (Member(p) == member) return;
        member_[p] = member ? 1 : 0;
        count_ += member ? 1 : -1;
        Splat(p, member ? 1.0 : -1.0);
        UpdateBox(p);
    }

    int TightestCluster() const { return tree_[1].maxAt; }
    int LargestVoid() const { return tree_[1].minAt; }

private:
    struct Node {
        double minE = HUGE_VAL;  // least energy of a non-member
        int minAt = -1;
        double maxE = -HUGE_VAL; // greatest energy of a member
        int maxAt = -1;
    };

    static Node Merge(const Node &a, const Node &b) {
        Node n;
        if (b.minAt >= 0 && (a.minAt < 0 || b.minE < a.minE)) {
            n.minE = b.minE;
            n.minAt = b.minAt;
        } else {
            n.minE = a.minE;
            n.minAt = a.minAt;
        }
        if (b.maxAt >= 0 && (a.maxAt < 0 || b.maxE > a.maxE)) {
            n.maxE = b.maxE;
            n.maxAt = b.maxAt;
        } else {
            n.maxE = a.maxE;
            n.maxAt = a.maxAt;
        }
        return n;
    }

    int RadiusFor(int count) const {
        const double spacing = std::sqrt(static_cast<double>(n_) / std::max(count, 1));
        const int r = std::max(kMinRadius, static_cast<int>(std::ceil(kRadiusInSpacings * spacing)));
        return std::min(r, MaxRadius());
    }
    int MaxRadius() const { return std::min(kMaxRadius, (std::min(w_, h_) - 1) / 2); }

    void SetLeaf(int p) {
        Node &leaf = tree_[leaves_ + p];
        leaf = Node{};
        if (p >= n_) return;
        if (member_[p]) {
            leaf.maxE = energy_[p];
            leaf.maxAt = p;
        } else {
            leaf.minE = energy_[p];
            leaf.minAt = p;
        }
    }

    void Splat(int p, double sign) {
        const int r = radius_;
        const int side = 2 * r + 1;
        const int px = p % w_, py = p / w_;
        for (int dy = -r; dy <= r; ++dy) {
            const int y = (py + dy + h_) % h_;
            const double *k = &kernel_[static_cast<size_t>(dy + r) * side];
            double *row = &energy_[static_cast<size_t>(y) * w_];
            for (int dx = -r; dx <= r; ++dx) row[(px + dx + w_) % w_] += sign * k[dx + r];
        }
    }

    // Refreshes the leaves of the filter box around p, then the tree above
    // them level by level, each node once.
    void UpdateBox(int p) {
        const int r = radius_;
        if (r < 0) return;
        const int px = p % w_, py = p / w_;
        ranges_.clear();
        for (int dy = -r; dy <= r; ++dy) {
            const int y = (py + dy + h_) % h_;
            int x0 = px - r, x1 = px + r;
            // A run that crosses the torus edge is split in two.
            if (x0 < 0) {
                ranges_.push_back({y * w_ + x0 + w_, y * w_ + w_ - 1});
                x0 = 0;
            }
            if (x1 >= w_) {
                ranges_.push_back({y * w_, y * w_ + x1 - w_});
                x1 = w_ - 1;
            }
            ranges_.push_back({y * w_ + x0, y * w_ + x1});
        }
        for (auto &[lo, hi] : ranges_) {
            for (int q = lo; q <= hi; ++q) SetLeaf(q);
            lo += leaves_;
            hi += leaves_;
        }
        while (ranges_.front().first > 1) {
            for (auto &[lo, hi] : ranges_) {
                lo >>= 1;
                hi >>= 1;
            }
            std::sort(ranges_.begin(), ranges_.end());
            size_t kept = 0;
            for (size_t i = 1; i < ranges_.size(); ++i) {
                if (ranges_[i].first <= ranges_[kept].second + 1)
                    ranges_[kept].second = std::max(ranges_[kept].second, ranges_[i].second);
                else
                    ranges_[++kept] = ranges_[i];
            }
            ranges_.resize(kept + 1);
            for (const auto &[lo, hi] : ranges_)
                for (int i = lo; i <= hi; ++i) tree_[i] = Merge(tree_[2 * i], tree_[2 * i + 1]);
        }
    }

    int w_, h_, n_;
    int leaves_ = 1;
    int radius_ = -1;
    int count_ = 0;
    std::vector<double> kernel_;
    std::vector<double> energy_;
    std::vector<uint8_t> member_;
    std::vector<Node> tree_;
    std::vector<std::pair<int, int>> ranges_;
};

}  // namespace

std::vector<uint16_t> VoidAndCluster(uint32_t width, uint32_t height, uint64_t seed) {
    if (width < 4 || height < 4 || width > 256 || height > 256)
        throw std::invalid_argument("void-and-cluster: sizes 4 to 256");
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    const int n = w * h;
    std::vector<uint16_t> rank(n, 0);

    // Initial pattern: a random tenth of the cells, then relaxed by moving the
    // tightest cluster into the largest void until the move changes nothing.
    EnergyField field(w, h);
    const int ones = std::max(1, static_cast<int>(n * kInitialDensity));
    uint64_t state = seed;
    while (field.Count() < ones) field.Set(static_cast<int>(SplitMix(state) % static_cast<uint64_t>(n)), true);
    field.Refit();
    for (int guard = 0; guard < 4 * n; ++guard) {
        const int cluster = field.TightestCluster();
        field.Set(cluster, false);
        const int hole = field.LargestVoid();
        field.Set(hole, true);
        if (hole == cluster) break;
    }
    std::vector<uint8_t> initial(n);
    for (int p = 0; p < n; ++p) initial[p] = field.Member(p) ? 1 : 0;

    // Phase 1: remove the tightest cluster one at a time; ranks count down.
    for (int r = ones - 1; r >= 0; --r) {
        field.RefitIfNeeded();
        const int p = field.TightestCluster();
        field.Set(p, false);
        rank[p] = static_cast<uint16_t>(r);
    }

    // Phase 2: from the initial pattern, fill the largest void up to half.
    EnergyField grow(w, h);
    for (int p = 0; p < n; ++p)
        if (initial[p]) grow.Set(p, true);
    grow.Refit();
    for (int r = ones; r < n / 2; ++r) {
        grow.RefitIfNeeded();
        const int p = grow.LargestVoid();
        grow.Set(p, true);
        rank[p] = static_cast<uint16_t>(r);
    }

    // Phase 3: the empty cells are now the minority; take the tightest cluster
    // of empty cells one at a time.
    EnergyField empty(w, h);
    for (int p = 0; p < n; ++p)
        if (!grow.Member(p)) empty.Set(p, true);
    empty.Refit();
    for (int r = n / 2; r < n; ++r) {
        empty.RefitIfNeeded();
        const int p = empty.TightestCluster();
        empty.Set(p, false);
        rank[p] = static_cast<uint16_t>(r);
    }
    return rank;
}

}  // namespace tktool
