#pragma once

#include "sync/FavoriteItem.hpp"

#include <string>

namespace quarn {

// The synchronised favorites as a window's favorite command uses them. The
// synchronised library implements it. Main thread only.
class FavoritesLibrary {
public:
    virtual ~FavoritesLibrary() = default;

    // Whether some favorite has exactly this address text.
    virtual bool hasFavorite(const std::string& url) const = 0;
    // The favorite of the address: the one stored, or one added.
    virtual FavoriteItem addFavorite(const std::string& title, const std::string& url) = 0;
    // Removes every favorite with exactly this address text.
    virtual void removeFavorite(const std::string& url) = 0;
};

}  // namespace quarn
