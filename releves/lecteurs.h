// SPDX-License-Identifier: GPL-3.0-or-later
// Les lecteurs de relevés. Ils ne tournent que dans le processus enfant de lecture
// (« kesmar-base » en mode lecteur) : le processus qui écrit le registre ne les appelle jamais.
#pragma once

#include "releve.h"

#include <QByteArray>
#include <QString>

namespace kesmar::releves {

// Plus longue ligne acceptée dans un QIF ou un CSV.
constexpr qsizetype kLigneMax = 64 * 1024;
// Transactions d'un OFX données à libofx en une fois (au-delà, le fichier est lu en lots).
constexpr int kOfxParLot = 1000;

// Le fichier entier, format deviné par l'extension puis par le contenu quand Options::format
// est Auto. Lève ErreurReleve si le fichier n'est pas un relevé lisible.
Releve LireReleve(const QString &chemin, const Options &options);

// Format d'après l'extension, puis le début du contenu.
Format DevinerFormat(const QString &chemin, const QByteArray &debut);

Releve LireOfx(const QString &chemin, const Options &options);  // libofx lit le fichier lui-même
Releve LireQif(const QByteArray &octets, const Options &options);
Releve LireCsv(const QByteArray &octets, const Options &options);

}  // namespace kesmar::releves
