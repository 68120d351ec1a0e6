// SPDX-License-Identifier: GPL-3.0-or-later
// L'entrée du module des graphiques : la fabrique que le programme trouve en le chargeant.
#include "frmGraphiques.h"
#include "moduleGraphiques.h"

#include <QObject>

namespace kesmar {

class FabriqueGraphiquesQt : public QObject, public FabriqueGraphiques {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KESMAR_IID_GRAPHIQUES)
    Q_INTERFACES(kesmar::FabriqueGraphiques)
public:
    QWidget *NouvelleFenetre(ModBD &bd, BoitesMessages &boites) override { return new frmGraphiques(bd, boites); }
    void ChoisirCompte(QWidget *fenetre, int idCompte) override {
        if (auto *g = qobject_cast<frmGraphiques *>(fenetre)) g->choisirCompte(idCompte);
    }
    void Actualiser(QWidget *fenetre) override {
        if (auto *g = qobject_cast<frmGraphiques *>(fenetre)) g->Actualiser();
    }
};

}  // namespace kesmar

#include "fabriqueGraphiques.moc"
