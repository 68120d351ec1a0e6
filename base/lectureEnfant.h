// SPDX-License-Identifier: GPL-3.0-or-later
// L'ancien fichier Access lu par libmdb dans un processus enfant (kesmar-base --lire-mdb) :
// un fichier abîmé qui fait planter, boucler ou gonfler libmdb n'arrête que l'enfant. Il
// renvoie le contenu des trois tables dans un format à nous, vérifié à l'arrivée.
#pragma once

#include "lecteurJet.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace kesmar::outil {

// Le mode caché de kesmar-base où tourne l'enfant.
inline const QString kModeLireMdb = QStringLiteral("--lire-mdb");

// Code de sortie de l'outil quand l'enfant s'est arrêté sur le fichier lu.
constexpr int kCodeLecteurArrete = 3;

// Le contenu lu, en octets : en-tête, les trois tables, puis une fin qui porte une somme de
// contrôle de tout ce qui précède.
QByteArray EncoderAncienneBase(const AncienneBase &a);
// Vide si les octets ne sont pas exactement une réponse entière et juste.
std::optional<AncienneBase> DecoderAncienneBase(const QByteArray &octets);

// Côté enfant : lit l'ancien fichier, écrit la réponse sur la sortie standard, la progression
// et un refus éventuel sur la sortie d'erreur. Rend le code de sortie.
int LireMdbPourParent(const QStringList &arguments);

// Côté parent : lance l'enfant et rend ce qu'il a lu. progression(pourcent) au fil de la
// lecture. Lève Refus : la phrase de l'enfant pour un fichier refusé, sinon (arrêt, limite,
// réponse mal formée) « La conversion de « X » a échoué. L'outil de conversion s'est arrêté… »
// avec le code kCodeLecteurArrete.
AncienneBase LireAncienneBaseDansEnfant(const QString &chemin, const std::function<void(int)> &progression = {});

// La phrase d'un enfant arrêté (sans « La conversion de … a échoué. ») : celle que montre aussi
// le programme.
inline const QString kLecteurArrete = QStringLiteral(
    "L'outil de conversion s'est arrêté en lisant ce fichier, qui est peut-être endommagé ; aucun fichier n'a été créé.");

}  // namespace kesmar::outil
