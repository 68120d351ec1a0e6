// SPDX-License-Identifier: GPL-3.0-or-later
// Les commandes de kesmar-base, appelables depuis les tests.
#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace kesmar::outil {

// Exécute une commande (arguments sans le nom du programme) ; renvoie le code de sortie.
// Les résultats vont sur sortie, les erreurs (une phrase en français) sur erreurs.
int Executer(const QStringList &arguments, QTextStream &sortie, QTextStream &erreurs);

}  // namespace kesmar::outil
