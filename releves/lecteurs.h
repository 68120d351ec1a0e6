// SPDX-License-Identifier: GPL-3.0-or-later
// Les lecteurs de relevés. Ils ne tournent que dans le processus enfant de lecture
// (« kesmar-base » en mode lecteur) : le processus qui écrit le registre ne les appelle jamais.
#pragma once

#include "releve.h"

#include <QByteArray>
#include <QString>

namespace kesmar::releves {

// Plus longue ligne acceptée dans un QIF ou un CSV ; dans un OFX, plus long texte sans balise.
constexpr qsizetype kLigneMax = 64 * 1024;
// Transactions d'un OFX données à libofx en une fois (au-delà, le fichier est lu en lots).
constexpr int kOfxParLot = 1000;
// Balises d'un OFX ouvertes les unes dans les autres : un relevé en a une douzaine au plus.
constexpr int kOfxProfondeurMax = 64;

// Le fichier entier, format deviné par l'extension puis par le contenu quand Options::format
// est Auto. Lève ErreurReleve si le fichier n'est pas un relevé lisible.
Releve LireReleve(const QString &chemin, const Options &options);

// Format d'après l'extension, puis le début du contenu.
Format DevinerFormat(const QString &chemin, const QByteArray &debut);

Releve LireOfx(const QString &chemin, const Options &options);  // libofx lit le fichier lui-même
// Avant libofx : un OFX dont un agrégat du relevé ne se ferme pas (fichier coupé), dont la
// dernière transaction n'a pas de montant ou de date, aux balises imbriquées au-delà de
// kOfxProfondeurMax ou au texte sans balise de plus de kLigneMax octets lève ErreurReleve, avec
// la ligne. « haut » : le fichier entier, en majuscules.
void VerifierStructureOfx(const QByteArray &haut);
Releve LireQif(const QByteArray &octets, const Options &options);
Releve LireCsv(const QByteArray &octets, const Options &options);

}  // namespace kesmar::releves
