// SPDX-License-Identifier: GPL-3.0-or-later
// kesmar-base budgets / budget : le tableau d'un mois, et les montants prévus.
#pragma once

#include <QDate>
#include <QStringList>
#include <QTextStream>

namespace kesmar::outil {

// a : les arguments après « budgets » (FICHIER [--mois AAAA-MM]) ; sans --mois, le mois de aujourdhui.
int CommandeBudgets(const QStringList &a, QTextStream &sortie, const QDate &aujourdhui = QDate::currentDate());
// a : les arguments après « budget » (definir|supprimer FICHIER …).
int CommandeBudget(const QStringList &a, QTextStream &sortie, const QDate &aujourdhui = QDate::currentDate());

}  // namespace kesmar::outil
