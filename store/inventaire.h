// SPDX-License-Identifier: GPL-3.0-or-later
// Ce que « kesmar-base verifier » lit du fichier pour le décrire, sans le parcourir ligne à ligne
// (les recomptes des données dérivées sont dans derives.h).
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace kesmar {

class Base;

struct LignesTable {
    QString table;
    std::int64_t lignes = 0;
};

// Le nombre de lignes de chaque table ordinaire du fichier (ni celles de SQLite, ni les tables
// virtuelles et celles qui les portent), par ordre des noms. Lève ErreurBD.
std::vector<LignesTable> LignesDesTables(Base &base);

}  // namespace kesmar
