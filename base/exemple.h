// SPDX-License-Identifier: GPL-3.0-or-later
// Un fichier d'exemple, pour essayer le programme sans données à soi.
#pragma once

#include <QDate>
#include <QString>

namespace kesmar::outil {

// Crée un nouveau fichier (refus s'il existe) : trois comptes, des catégories et quelques
// dizaines de transactions sur les vingt-six mois qui finissent à « aujourdhui ».
// Renvoie le nombre de transactions. Lève Refus ou ErreurBD ; rien n'est laissé en cas d'échec.
int CreerExemple(const QString &chemin, const QDate &aujourdhui = QDate::currentDate());

}  // namespace kesmar::outil
