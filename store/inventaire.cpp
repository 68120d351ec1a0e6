// SPDX-License-Identifier: GPL-3.0-or-later
#include "inventaire.h"

#include "sqlite.h"

namespace kesmar {

std::vector<LignesTable> LignesDesTables(Base &base) {
    std::vector<LignesTable> tables;
    {
        // table_list dit « shadow » des tables d'un index FTS5 : elles ne sont pas des données.
        Instruction liste(base, QStringLiteral("SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table' "
                                               "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
        while (liste.step()) tables.push_back({liste.texte(0), 0});
    }
    for (LignesTable &t : tables) {
        QString nom = t.table;
        nom.replace(u'"', QStringLiteral("\"\""));
        Instruction n(base, QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(nom));
        n.step();
        t.lignes = n.entier(0);
    }
    return tables;
}

}  // namespace kesmar
