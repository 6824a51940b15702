#pragma once

#include <optional>

namespace tavelo {

// How the immutable records and states apply their Changes in copyWith: a value given replaces the field, an
// absent one keeps it.
template <typename Field, typename Value> void applyChange(Field& field, const std::optional<Value>& change)
{
    if (change)
        field = *change;
}

// For a field that may be empty: `clear` empties it and wins over a value given with it.
template <typename Value> void applyChange(std::optional<Value>& field, const std::optional<Value>& change, bool clear)
{
    if (clear)
        field.reset();
    else if (change)
        field = *change;
}

} // namespace tavelo
