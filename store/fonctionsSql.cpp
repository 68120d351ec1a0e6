// SPDX-License-Identifier: GPL-3.0-or-later
#include "fonctionsSql.h"

#include "recherche.h"
#include "sqlite.h"

namespace kesmar {

void EnregistrerFonctions(Base &base) {
    base.enregistrerFonctionsConnexion();
    EnregistrerFonctionsRecherche(base.handle());
}

}  // namespace kesmar
