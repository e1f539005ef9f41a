#pragma once

#include <cstdint>
#include <memory>

#include "../capi/chain.h"

namespace corvassa::lv2 {

// The chains of one plugin instance: two for each device text (a phone's and
// a tablet's), all built outside the audio path, so that a change of device
// text or block size finds a fresh chain waiting, as a phone app would build
// one on a new device or format. Building a chain allocates, so the audio
// thread never does it: it only picks chains and marks them; the host's
// worker thread (or activation) builds new ones in place of the used ones.
class ChainPool {
public:
    static constexpr int kDevices = 2;  // 0: the phone's device text, 1: "Pad"
    static constexpr int kPerDevice = 2;
    static constexpr int kSlots = kDevices * kPerDevice;

    enum class State : uint8_t {
        kFresh,     // built and never run
        kUsed,      // has run: its states carry the audio it saw
        kBuilding,  // in the worker's hands: the audio thread leaves it alone
    };

    struct Slot {
        std::unique_ptr<Chain> chain;
        int device = 0;
        State state = State::kFresh;
        uint64_t last_taken = 0;  // when it last became the running chain
    };

    // Builds every chain for blocks of channels (1 or 2).
    explicit ChainPool(int32_t channels);

    // Audio thread. A fresh chain for the device text, or null.
    Slot* fresh(int device);
    // Audio thread. The chain of the device text that ran last, or null.
    Slot* latest_used(int device);
    // Audio thread. Marks the slot as the running chain.
    void take(Slot* slot);
    // Audio thread. A used chain other than running to be built anew, marked
    // as building; -1 if there is none.
    int claim_for_rebuild(const Slot* running);
    // Audio thread. Gives a claimed slot back, as used, when its rebuild
    // could not be scheduled or failed.
    void unclaim(int index);

    // Worker thread (or activation): a fresh chain in the claimed slot; false,
    // with the old chain kept, when memory ran out.
    bool rebuild(int index);
    // Audio thread: the rebuilt slot takes part again.
    void rebuilt(int index);

    // Activation: every used chain not in the worker's hands built anew.
    void renew_used();

private:
    std::unique_ptr<Chain> build(int device) const;

    int32_t channels_;
    Slot slots_[kSlots];
    uint64_t takes_ = 0;
};

}  // namespace corvassa::lv2
