#include "chain_pool.h"

#include "ports.h"

namespace corvassa::lv2 {

ChainPool::ChainPool(int32_t channels) : channels_(channels) {
    for (int i = 0; i < kSlots; ++i) {
        slots_[i].device = i / kPerDevice;
        slots_[i].chain = build(slots_[i].device);
    }
}

std::unique_ptr<Chain> ChainPool::build(int device) const {
    // The raw defaults, as a fresh process builds a chain: the values pass
    // through the mappings when the chain is taken.
    auto chain = std::make_unique<Chain>(device == 1 ? kPadDevice : kPhoneDevice);
    chain->prepare_states(channels_);
    return chain;
}

ChainPool::Slot* ChainPool::fresh(int device) {
    for (Slot& slot : slots_)
        if (slot.device == device && slot.state == State::kFresh) return &slot;
    return nullptr;
}

ChainPool::Slot* ChainPool::latest_used(int device) {
    Slot* latest = nullptr;
    for (Slot& slot : slots_) {
        if (slot.device != device || slot.state != State::kUsed) continue;
        if (latest == nullptr || slot.last_taken > latest->last_taken) latest = &slot;
    }
    return latest;
}

void ChainPool::take(Slot* slot) {
    slot->state = State::kUsed;
    slot->last_taken = ++takes_;
}

int ChainPool::claim_for_rebuild(const Slot* running) {
    for (int i = 0; i < kSlots; ++i) {
        if (&slots_[i] == running || slots_[i].state != State::kUsed) continue;
        slots_[i].state = State::kBuilding;
        return i;
    }
    return -1;
}

void ChainPool::unclaim(int index) { slots_[index].state = State::kUsed; }

bool ChainPool::rebuild(int index) {
    // The old chain stays until the new one is complete: without memory the
    // slot keeps a chain to run, used as it is.
    try {
        slots_[index].chain = build(slots_[index].device);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void ChainPool::rebuilt(int index) { slots_[index].state = State::kFresh; }

void ChainPool::renew_used() {
    for (int i = 0; i < kSlots; ++i) {
        if (slots_[i].state == State::kUsed && rebuild(i)) rebuilt(i);
    }
}

}  // namespace corvassa::lv2
