// SPDX-License-Identifier: GPL-3.0-or-later
// « exporter » : les transactions en CSV, pour les programmes ou pour un tableur.
#pragma once

#include <QStringList>
#include <QTextStream>

namespace kesmar::outil {

// « exporter [--tableur] [--annee AAAA] [--compte ID] FICHIER [SORTIE.csv] » (arguments après
// le nom de la commande) : sur la sortie sans SORTIE ; sinon dans un nouveau fichier (jamais un
// fichier existant écrasé, rien laissé en cas d'échec). Renvoie le code de sortie.
int Exporter(const QStringList &arguments, QTextStream &sortie);

}  // namespace kesmar::outil
