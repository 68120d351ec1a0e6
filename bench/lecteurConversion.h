// SPDX-License-Identifier: GPL-3.0-or-later
// Pour les mesures de la conversion : le contenu d'un fichier de données généré, lu comme
// s'il venait d'un ancien fichier (libmdb ne sait pas écrire de gros fichiers Access).
#pragma once

#include "importMdb.h"

namespace kesmar::mesures {

outil::AncienneBase LireCommeAncienne(const QString &chemin);

}  // namespace kesmar::mesures
