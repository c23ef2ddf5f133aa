// Gives a slot (a plain variable or an atomic) a value for a scope and puts back what it held
// before, however the scope ends, a throw included. Keep() leaves the new value in place.
#pragma once

template <typename Slot, typename Value>
class ScopedValue {
 public:
  ScopedValue(Slot& slot, Value value) : m_slot(slot), m_previous(slot) { m_slot = value; }
  ~ScopedValue() {
    if (m_restore) m_slot = m_previous;
  }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;
  void Keep() { m_restore = false; }

 private:
  Slot& m_slot;
  Value m_previous;
  bool m_restore = true;
};
