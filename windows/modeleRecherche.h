// SPDX-License-Identifier: GPL-3.0-or-later
// Modèle des résultats de la recherche : les colonnes de la liste, plus la catégorie.
// Les textes sont faits à l'affichage : seules les lignes visibles coûtent.
#pragma once

#include "recherche.h"

#include <QAbstractTableModel>

namespace kesmar {

class ModeleRecherche : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Colonne { ColDate, ColCompte, ColType, ColMontant, ColCategorie, ColDetails, NbColonnes };

    explicit ModeleRecherche(QObject *parent = nullptr);

    // Remplace tout (une seule remise à zéro du modèle).
    void remplacer(ResultatRecherche resultat);
    const ResultatRecherche &resultat() const { return resultat_; }
    // Ligne (à partir de 0) de cette transaction, -1 si elle n'est pas là.
    int ligneDe(int indexTransaction) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    ResultatRecherche resultat_;
};

}  // namespace kesmar
