// The server engine library's one entry, which the core finds by name when
// it loads the library (serverengine.cpp).
#include "dbengine.h"

extern "C" Q_DECL_EXPORT void his_open_server_engine(const QString& address, const QString& password,
                                                     his::db::Database::OpenMode mode,
                                                     std::unique_ptr<his::db::detail::Engine>& engine)
{
    engine = his::db::detail::openServer(address, password, mode);
}
