// The sample map services, as the tests of the server-object layer use them.
#pragma once

#include "plexa/MapService.h"
#include "support/SampleMaps.h"

// Throws the failure to connect.
ComPtr<ILayer> ServerLayer(IServerObjectName* name);
ComPtr<ILayer> ServerLayer(TextView service = L"County");

// "Towns,Land(Roads,Parcels),Lakes".
String TreeOf(ILayer* layer);
void SetExpression(ILayer* sublayer, TextView expression);
HRESULT ShowSublayers(ILayer* group, bool show, std::initializer_list<long> ids);
// Every request to the site ends without an answer, until "fault" is sent to its control.
void TakeServerDown();

String CacheFolderOf(ILayer* layer);
String BinariesOf(ILayer* layer);
// Gives an uncached service a "binaries" that asks for images by URL, and returns a layer that has read it.
ComPtr<ILayer> LayerThatDownloads(IServerObjectName* name);

// A map file in the sandbox: "Plan" has a red square over a blue ground, "Other" the ground alone.
String WriteMapFile(TextView fileName);
