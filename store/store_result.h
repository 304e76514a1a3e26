// What a store call gives back: a value, or the reason (worded for the user) why there is none.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace tollenby::store {

template <class T>
struct StoreResult {
    std::optional<T> value;
    std::string error;

    static StoreResult Ok(T v) { return {std::move(v), {}}; }
    static StoreResult Failed(std::string why) { return {std::nullopt, std::move(why)}; }
    bool ok() const { return value.has_value(); }
};

// A call that gives nothing back but whether it worked.
struct StoreStatus {
    std::string error;  // empty when it worked
    bool ok() const { return error.empty(); }
};

}  // namespace tollenby::store
