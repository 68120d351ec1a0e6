// SPDX-License-Identifier: GPL-3.0-or-later
// « kesmar-base releve » : un relevé bancaire comparé à un compte, puis importé ;
// et le mode lecteur caché (« --lire-releve »), où l'outil lit un relevé pour un parent.
#pragma once

#include <QStringList>
#include <QTextStream>

namespace kesmar::outil {

// releve FICHIER RELEVE --compte ID [--apercu] [réglages…]
int CommandeReleve(const QStringList &arguments, QTextStream &sortie);

// --lire-releve RELEVE REGLAGES : lit le relevé et écrit la réponse (format d'échange) sur
// sortie. Le seul endroit où les lecteurs (libofx, libcsv, le lecteur QIF) tournent.
int ServirLectureReleve(const QStringList &arguments, QTextStream &sortie);

}  // namespace kesmar::outil
