// SPDX-License-Identifier: GPL-3.0-or-later
#include "fonctionsSql.h"

#include "montants.h"
#include "recherche.h"
#include "sqlite.h"

namespace kesmar {

// Registers the connection's own SQL functions first, then those for amounts and search through
// the SQLite handle.
void EnregistrerFonctions(Base &base) {
    base.enregistrerFonctionsConnexion();
    EnregistrerFonctionsMontants(base.handle());
    EnregistrerFonctionsRecherche(base.handle());
}

}  // namespace kesmar
