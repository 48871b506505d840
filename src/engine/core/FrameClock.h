#pragma once
// Frame times of windowed runs in whole ticks of 1/60 s. A frame on time at 30 frames a second
// lasts exactly two ticks (1/30 s, as in headless runs); a late frame takes as many ticks as its
// real time holds, and the rest is carried into the next frame, so game time keeps up with real
// time to within half a tick. Whole ticks make a run's frame times few and small to record, and
// let a replay repeat them exactly.
namespace engine {

class FrameClock {
public:
    static constexpr int TICKS_PER_SECOND = 60;
    static constexpr int MIN_TICKS = 1;
    static constexpr int MAX_TICKS = 15;  // 0.25 s, the longest frame the clocks take

    static double seconds(int ticks) { return ticks / static_cast<double>(TICKS_PER_SECOND); }

    // The ticks of a frame that took `realSeconds` of real time.
    int ticks(double realSeconds) {
        double owed = realSeconds * TICKS_PER_SECOND + m_carry;
        int t = static_cast<int>(owed + 0.5);
        m_carry = owed - t;  // within half a tick
        // After a stall or a burst the debt is dropped rather than paid back over many frames.
        if (t < MIN_TICKS || t > MAX_TICKS) {
            t = t < MIN_TICKS ? MIN_TICKS : MAX_TICKS;
            m_carry = 0;
        }
        return t;
    }
    void reset() { m_carry = 0; }

private:
    double m_carry = 0;  // ticks
};

}  // namespace engine
