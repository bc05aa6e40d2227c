#pragma once

// Environment values: typed values handed down the view tree. A key is a type with a `Value` type
// and a static `defaultValue()`; a subtree sees the nearest ancestor's setting, or the default.

#include <memory>
#include <utility>

namespace UI {

namespace Detail {
template <class Key>
const void* typeKey() {
    static const char tag = 0;
    return &tag;
}
}  // namespace Detail

class EnvironmentValues {
  public:
    template <class Key>
    const typename Key::Value& get() const {
        for (const Entry* e = head_.get(); e != nullptr; e = e->next.get()) {
            if (e->key == Detail::typeKey<Key>()) {
                return *static_cast<const typename Key::Value*>(e->value.get());
            }
        }
        static const typename Key::Value fallback = Key::defaultValue();
        return fallback;
    }

    // Whether an ancestor set the key (a default is not a setting).
    template <class Key>
    bool contains() const {
        for (const Entry* e = head_.get(); e != nullptr; e = e->next.get()) {
            if (e->key == Detail::typeKey<Key>()) {
                return true;
            }
        }
        return false;
    }

    template <class Key>
    void set(typename Key::Value value) {
        auto entry = std::make_shared<Entry>();
        entry->key = Detail::typeKey<Key>();
        entry->value = std::make_shared<const typename Key::Value>(std::move(value));
        entry->next = head_;
        head_ = std::move(entry);
    }

  private:
    // A persistent list: setting a value shares the whole ancestor chain, so copies are cheap.
    struct Entry {
        const void* key = nullptr;
        std::shared_ptr<const void> value;
        std::shared_ptr<const Entry> next;
    };
    std::shared_ptr<const Entry> head_;
};

}  // namespace UI
