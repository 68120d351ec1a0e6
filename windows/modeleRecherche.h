// SPDX-License-Identifier: GPL-3.0-or-later
// Modèle des résultats de la recherche : les colonnes de la liste, plus la catégorie.
// Les textes sont faits à l'affichage : seules les lignes visibles coûtent. Une recherche par
// l'index n'a lu que son premier écran : la vue demande la suite en descendant (fetchMore).
#pragma once

#include "recherche.h"

#include <QAbstractTableModel>

#include <functional>

namespace kesmar {

class ModeleRecherche : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Colonne { ColDate, ColCompte, ColType, ColMontant, ColCategorie, ColDetails, NbColonnes };

    explicit ModeleRecherche(QObject *parent = nullptr);

    // Remplace tout (une seule remise à zéro du modèle). base : la connexion où lire la suite.
    void remplacer(ResultatRecherche resultat, std::function<Base &()> base = {});
    const ResultatRecherche &resultat() const { return resultat_; }
    // Le nombre et la somme du résultat, s'ils restent à compter (CompterRecherche). Lève
    // ErreurBD ou Refus ; sans connexion, rien.
    void compterTotaux();
    // Tant que la suite est retenue, canFetchMore dit non : QTreeView la lirait dès sa mise en
    // page, avant de peindre le premier écran. remplacer() la libère.
    void retenirSuite(bool retenue) { suiteRetenue_ = retenue; }
    // Ligne (à partir de 0) de cette transaction, -1 si elle n'est pas là.
    int ligneDe(int indexTransaction) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // Lignes lues à chaque fetchMore.
    static constexpr std::size_t kMorceau = 500;

signals:
    // La suite n'a pas pu être lue (la vue s'arrête là).
    void erreurSuite(const ErreurBD &e);
    void refusSuite(const Refus &r);

private:
    ResultatRecherche resultat_;
    std::function<Base &()> base_;
    bool suiteRetenue_ = false;
};

}  // namespace kesmar
