// SPDX-License-Identifier: GPL-3.0-or-later
// Schéma du fichier de données, tel que kesmar-base le crée.
#pragma once

#include <QString>
#include <QStringList>

namespace kesmar {

class Base;

// Les trois tables.
QString SqlTables();
// Les index dont le résumé, la liste et les graphiques ont besoin (CREATE INDEX IF NOT EXISTS …).
QStringList SqlIndex();
// Noms des index attendus, dans l'ordre de SqlIndex().
QStringList NomsIndex();

// Crée un nouveau fichier (mode 0600) avec les tables et les index.
// Refuse un fichier qui existe ; en cas d'échec, ne laisse aucun fichier.
// Lève Refus (fichier qui existe, dossier fermé) ou ErreurBD.
void CreerBase(const QString &chemin);

// Ajoute les index absents ; renvoie les noms de ceux qui ont été créés.
QStringList AjouterIndexManquants(Base &base);

}  // namespace kesmar
