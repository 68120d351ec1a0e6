// SPDX-License-Identifier: GPL-3.0-or-later
// Ce que les lecteurs partagent : l'encodage du texte, les dates et les montants tels que
// les banques les écrivent, et ce qu'on peut en deviner.
#pragma once

#include "releve.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace kesmar::releves {

// Texte d'un fichier : UTF-8 (marque d'ordre ôtée), ou Latin-1 / Windows-1252 détecté par
// uchardet, ou l'encodage donné. Lève ErreurReleve pour un fichier binaire ou d'encodage
// inconnu. « utilise » reçoit le nom de l'encodage qui a servi.
QString DecoderTexte(const QByteArray &octets, const QString &encodage, QString *utilise = nullptr);

// Une date dans l'ordre donné → AAAA-MM-JJ. Séparateurs « / - . ' » ou espace ; année sur
// deux chiffres : 00–69 → 20xx, 70–99 → 19xx ; AAAAMMJJ collé et année en tête (AAAA-MM-JJ) lus ainsi quel que soit l'ordre donné.
// Une heure qui suit (« 05/10/2020 12:00 ») est ignorée.
std::optional<QString> LireDate(QStringView texte, OrdreDate ordre);

// Ce que les dates d'un fichier disent de leur ordre : une année en tête, un jour au-delà de
// 12 en première ou en deuxième place. Inconnu si rien ne décide ou si les dates se contredisent.
OrdreDate DevinerOrdre(const QStringList &dates);

// Un montant → dix-millièmes signés. Séparateurs de groupes acceptés : espace, espace
// insécable, « ' », et celui des deux signes « . , » qui n'est pas la décimale (groupes de
// trois chiffres). Signe devant ou derrière, parenthèses, symbole €/$/EUR acceptés.
std::optional<std::int64_t> LireMontantReleve(QStringView texte, QChar decimale);

// La marque décimale que les montants d'un fichier imposent : ',' ou '.' ; nulle si
// les montants se contredisent ou si aucun ne décide (« 1,234 » seul).
QChar DevinerDecimale(const QStringList &montants);

// Texte sans accents, en minuscules (pour reconnaître les noms de colonnes).
QString SansAccents(const QString &texte);

}  // namespace kesmar::releves
