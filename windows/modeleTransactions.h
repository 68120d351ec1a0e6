// SPDX-License-Identifier: GPL-3.0-or-later
// Modèle de la liste des transactions : les lignes telles que la base les rend,
// dans l'ordre de la requête. Rempli d'un coup, sans signal par ligne, pour
// qu'une année de plusieurs dizaines de milliers de lignes s'affiche aussitôt.
#pragma once

#include "modBD.h"

#include <QAbstractTableModel>

#include <vector>

namespace kesmar {

class ModeleTransactions : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Colonne { ColDate, ColCompte, ColType, ColMontant, ColDetails, NbColonnes };

    explicit ModeleTransactions(QObject *parent = nullptr);

    // Remplace toutes les lignes (une seule remise à zéro du modèle).
    void remplacer(std::vector<LigneTransaction> lignes);
    const LigneTransaction &ligne(int r) const { return lignes_[static_cast<std::size_t>(r)]; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Les détails sur une seule ligne : chaque saut de ligne devient ce séparateur visible.
    static QString DetailsSurUneLigne(const QString &details);
    // Bulle de la colonne des détails : leur texte entier s'ils tiennent sur plusieurs lignes.
    static QVariant BulleDetails(const Valeur &details);
    // Ce que la liste et la recherche partagent : alignement des cellules, lignes sélectionnables.
    static QVariant Alignement();
    static Qt::ItemFlags Drapeaux(const QModelIndex &index);

private:
    std::vector<LigneTransaction> lignes_;
};

}  // namespace kesmar
