// SPDX-License-Identifier: GPL-3.0-or-later
// Ce que l'on contrôle d'un fichier de données avant de s'en servir ou de le remettre en place :
// son intégrité, ses tables, ses index, et les transactions que le programme ne peut pas
// montrer telles qu'elles sont. Des valeurs seulement : l'outil écrit le rapport.
#pragma once

#include "sqlite.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace kesmar {

// Les lignes de PRAGMA integrity_check (quick_check si rapide) : « ok » seul pour un fichier sain.
QStringList LireIntegrite(Base &base, bool rapide = false);

// Les tables et colonnes du registre qui manquent, dans l'ordre, en phrases
// (« la table « Compte » est absente ») ; vide si rien ne manque.
QStringList ManquesDuSchema(Base &base);

// Les index du registre qui manquent.
QStringList IndexAbsents(Base &base);

// Une catégorie porte l'id 0, qui veut dire « aucune catégorie ».
bool CategorieZeroPresente(Base &base);

// Nombre de transactions par valeur entière de la colonne (idCompte, idCategorie) ; celles où
// elle est Null vont dans sansValeur.
std::map<std::int64_t, std::int64_t> TransactionsParValeur(Base &base, const QString &colonne,
                                                           std::int64_t &sansValeur);

// Une écriture restée inachevée (un programme arrêté net laisse son journal à côté du fichier)
// est annulée comme à toute ouverture en écriture.
void AnnulerEcritureInachevee(const QString &chemin);

// Des transactions qui ont le même défaut, désignées par leur IndexTransaction.
struct Defaut {
    QString libelle;                 // « date Null », « type autre que "Dépôt" ou "Retrait" »…
    std::vector<std::int64_t> cles;  // IndexTransaction, dans l'ordre des clés
};

// Les transactions que le programme ne montre pas telles qu'elles sont : date Null, date qui
// n'est pas une date AAAA-MM-JJ du calendrier, type inconnu, compte inexistant. Seuls les
// défauts présents sont rendus.
std::vector<Defaut> ChercherDefauts(Base &base);

// Relecture d'un fichier écrit : les entrées d'une table (« Compte », « Categorie ») par id, puis
// les transactions par clé, colonnes dans l'ordre IndexTransaction, DateTransaction,
// DetailsTransaction, TypeTransaction, MontantTransaction, idCompte, idCategorie.
void ParcourirEntrees(Base &base, const QString &table, const std::function<void(const Instruction &)> &ligne);
void ParcourirTransactions(Base &base, const std::function<void(const Instruction &)> &ligne);

}  // namespace kesmar
