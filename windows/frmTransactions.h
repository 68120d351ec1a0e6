// Fenêtre de liste : les transactions d'une année, la plus récente d'abord.
#pragma once

#include "boites.h"
#include "modBD.h"

#include <QWidget>

#include <functional>

namespace kesmar {

class frmTransactions : public QWidget {
    Q_OBJECT
public:
    // apresModifications : recalcul du résumé de la fenêtre principale.
    frmTransactions(ModBD &bd, BoitesMessages &boites, std::function<void()> apresModifications,
                    QWidget *parent = nullptr);
    ~frmTransactions() override;

    void Form_Load();
    // Fin du programme : fermer sans exécuter le déchargement.
    void fermerSansDecharger();

private:
    ModBD &bd;
    BoitesMessages &boites;
    std::function<void()> apresModifications;
};

}  // namespace kesmar
