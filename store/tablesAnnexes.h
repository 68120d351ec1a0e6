// SPDX-License-Identifier: GPL-3.0-or-later
// Tables annexes « kesmar_… » : ce que les ajouts gardent à côté des trois tables, qui ne
// changent jamais de colonnes (un fichier fait par d'autres moyens doit s'ouvrir tel quel).
// Une table annexe n'est créée que dans l'écriture qui en a besoin ; une lecture prend une
// table absente pour vide.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace kesmar {

class Base;

struct TableAnnexe {
    QString nom;          // kesmar_…
    QStringList colonnes; // dans l'ordre de la création, pour reconnaître une table d'un autre
    QString creation;     // CREATE TABLE IF NOT EXISTS … (et ses index)
    bool lieeATransaction = false;  // a une colonne IndexTransaction
    // Colonnes qui nomment un compte ou une catégorie ("" si aucune) : une entrée encore nommée
    // ici est « utilisée », et la déplacer vers une autre entrée les met à jour aussi.
    QString colonneCompte;
    QString colonneCategorie;
    // Ce qu'une ligne de la table est, pour les phrases montrées : « opération périodique »,
    // « opérations périodiques ». Le nom « kesmar_… » n'est jamais montré.
    QString libelle;
    QString libellePluriel;
};

// « 1 rapprochement », « 3 opérations périodiques ».
QString CompterLignesAnnexes(const TableAnnexe &table, std::int64_t n);

// Toutes les tables annexes connues du programme.
const std::vector<TableAnnexe> &TablesAnnexes();
// La table annexe de ce nom ; lève std::logic_error si elle n'est pas déclarée.
const TableAnnexe &TableAnnexeNommee(const QString &nom);

enum class EtatAnnexe { Absente, Conforme, Etrangere };
// Absente, conforme (ses colonnes sont celles attendues), ou une table de ce nom faite
// par un autre, avec d'autres colonnes.
EtatAnnexe EtatTableAnnexe(Base &base, const TableAnnexe &table);
// Phrase française pour une table étrangère (la fonction concernée s'arrête là).
QString MessageTableEtrangere(const TableAnnexe &table);
// Vrai si la table existe et est conforme ; lève Refus si elle est
// étrangère. Pour les lectures : faux = table vide.
bool TableAnnexeLisible(Base &base, const TableAnnexe &table);
// Dans l'écriture qui en a besoin : crée la table si elle manque ; lève Refus si elle
// est étrangère.
void AssurerTableAnnexe(Base &base, const TableAnnexe &table);
// Dans l'écriture qui efface la transaction : ses lignes de toutes les tables annexes
// présentes et conformes.
void SupprimerLignesAnnexes(Base &base, long long indexTransaction);

}  // namespace kesmar
